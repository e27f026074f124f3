#include "workspace/longoperation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

int g_busyCount = 0;

qint64 realClock() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
}

TLongOperation::Clock& theClock() {
    static TLongOperation::Clock c = realClock;
    return c;
}

}  // namespace

TBusyNotifier& TBusyNotifier::instance() {
    static TBusyNotifier notifier;
    return notifier;
}

TLongOperation::TLongOperation(const Options& options) {
    if (++g_busyCount == 1) emit TBusyNotifier::instance().busyChanged(true);
    if (!options.showProgress) {
        lastPump_ = theClock()();
        return;
    }
    try {
        progress_.reset(CreateForm<TfrmMessage>(nullptr));
        progress_->SetDisplayCancel(options.displayCancel);
        progress_->SetMessage(options.message);
        progress_->show();
        PumpNow();  // drawn once before the work starts
    } catch (...) {
        // No operation after all: the program is not left busy for good.
        Leave();
        throw;
    }
}

TLongOperation::~TLongOperation() { Leave(); }

void TLongOperation::Leave() {
    progress_.reset();
    if (--g_busyCount == 0) emit TBusyNotifier::instance().busyChanged(false);
}

void TLongOperation::SetMessage(const QString& text) {
    if (progress_) progress_->SetMessage(text);
}

void TLongOperation::SetStatusText(int panel, const QString& text) {
    if (progress_ && panel >= 0 && panel < progress_->StatusBar1->PanelCount())
        progress_->StatusBar1->SetPanelText(panel, text);
}

bool TLongOperation::Pump() {
    if (theClock()() - lastPump_ >= PumpInterval) PumpNow();
    return !Cancelled();
}

void TLongOperation::PumpNow() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump_ = theClock()();
}

bool TLongOperation::Cancelled() const {
    return cancelled_ || (progress_ && progress_->Cancelled());
}

int TLongOperation::BusyCount() {
    return g_busyCount;
}

void TLongOperation::SetClock(Clock c) {
    theClock() = c ? std::move(c) : Clock(realClock);
}

TKeysOnCancel::TKeysOnCancel(QWidget* window, QWidget* home) : window_(window), home_(home) {
    QWidget* keys = QApplication::focusWidget();
    if (keys && window->isAncestorOf(keys)) before_ = keys;
}

void TKeysOnCancel::Start(QWidget* cancel) {
    cancel->setFocus(Qt::OtherFocusReason);
}

TKeysOnCancel::~TKeysOnCancel() {
    if (!window_ || !window_->isVisible()) return;
    const auto usable = [](const QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
    QWidget* back = usable(before_) ? before_.data() : home_.data();
    if (usable(back)) back->setFocus(Qt::OtherFocusReason);
}
