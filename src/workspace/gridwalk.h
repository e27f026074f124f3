#pragma once
// What the walks over a grid's rows (find, print) share: the dataset's controls
// suspended once more, so that the grid does not follow the walk, and a long
// operation with its progress window, Cancel button and the count of rows visited
// in the progress window's status bar.

#include <QString>

#include "platform/sql/dataset.h"
#include "workspace/longoperation.h"

class TGridWalk {
public:
    TGridWalk(sql::Dataset& ds, const QString& message);
    ~TGridWalk();
    TGridWalk(const TGridWalk&) = delete;
    TGridWalk& operator=(const TGridWalk&) = delete;

    // Counts one row. The count reaches the status bar every so many rows (it is
    // drawn only when events run) and always before a question (ShowCount).
    void CountRow() {
        if ((++rows_ & ShowEvery) == 0 || rows_ <= ShowEvery) ShowCount();
    }
    void ShowCount();

    // Lets pending events run when it is time; false once Cancel was pressed.
    bool Pump() { return op_.Pump(); }
    bool Cancelled() const { return op_.Cancelled(); }

private:
    static constexpr qint64 ShowEvery = 1023;
    struct Suspension {
        explicit Suspension(sql::Dataset& ds);
        ~Suspension();
        sql::Dataset& ds;
    };
    Suspension suspension_;  // before the operation: its progress window pumps events
    TLongOperation op_;
    qint64 rows_ = 0;
};
