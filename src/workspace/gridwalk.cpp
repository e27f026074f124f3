#include "workspace/gridwalk.h"

TGridWalk::Suspension::Suspension(sql::Dataset& d) : ds(d) {
    ds.disableControls();
}

TGridWalk::Suspension::~Suspension() {
    try {
        ds.enableControls();
    } catch (...) {
        // A view that fails to follow is refreshed by its next paint.
    }
}

TGridWalk::TGridWalk(sql::Dataset& ds, const QString& message)
    : suspension_(ds), op_(TLongOperation::Options{true, true, message}) {}

TGridWalk::~TGridWalk() = default;

void TGridWalk::ShowCount() {
    op_.SetStatusText(0, QString::number(rows_));
}
