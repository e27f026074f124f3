#include "workspace/longoperation.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "workspace/atexit.h"

namespace {

int g_busyCount = 0;

// Every window shown is drawn again, the rows of its grids and lists read from the file
// (a window drawn again need not draw the viewports of its scroll areas again).
void RedrawAll() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        top->update();
        for (QAbstractScrollArea* area : top->findChildren<QAbstractScrollArea*>()) area->viewport()->update();
    }
}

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
        progress_->ShowDrawn();  // drawn once before the work starts
        lastPump_ = theClock()();
    } catch (...) {
        // No operation after all: the program is not left busy for good.
        Leave();
        throw;
    }
}

TLongOperation::~TLongOperation() {
    Leave();
}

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

TLockWaitInSight::~TLockWaitInSight() {
    sql::setLockWait(nullptr);
}

bool TLockWaitInSight::wait(qint64 waitedMs) {
    if (inWait_ || waitedMs >= WaitLimit || (window_ && window_->Cancelled())) return false;
    if (!window_ && waitedMs >= ShowAfter) {
        busy_ = std::make_unique<TLongOperation>(TLongOperation::Options{false, false, QString()});
        keys_.emplace();
        window_.reset(CreateForm<TfrmMessage>(nullptr));
        window_->SetDisplayCancel(true);
        window_->SetMessage(WaitMessage());
        // Only its Cancel takes input: nothing else may reach the database while a statement waits.
        window_->setWindowModality(Qt::ApplicationModal);
        window_->show();
    }
    // The windows are drawn; timers wait for the statement (what they start would find the
    // database refused), and so does the user's input until the window shows.
    inWait_ = true;
    TAtExit leave([this] { inWait_ = false; });
    QCoreApplication::processEvents(window_ ? QEventLoop::X11ExcludeTimers
                                            : QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeUserInputEvents);
    return !(window_ && window_->Cancelled());
}

void TLockWaitInSight::ended() {
    window_.reset();
    busy_.reset();
    keys_.reset();  // the window manager need not give the keyboard back once the window is gone
    // Rows drawn while the database was refused showed empty: drawn again from the file.
    RedrawAll();
}

void TLockWaitInSight::refused() noexcept {
    if (redrawDue_) return;
    try {
        QTimer::singleShot(ShowAfter, &redraws_, [this] {
            redrawDue_ = false;
            RedrawAll();
        });
        redrawDue_ = true;
    } catch (...) {
        // Drawn again at the next change on screen.
    }
}

TKeysOnCancel::TKeysOnCancel(QWidget* window, QWidget* home) : window_(window), home_(home) {
    QWidget* keys = QApplication::focusWidget();
    if (keys && window->isAncestorOf(keys)) before_ = keys;
}

void TKeysOnCancel::Start(QWidget* cancel) {
    cancel->setFocus(Qt::OtherFocusReason);
}

bool TKeysOnCancel::EscapePressesCancel(const QKeyEvent* event, QAbstractButton* cancel, bool running) {
    if (event->key() != Qt::Key_Escape || !running) return false;
    cancel->click();
    return true;
}

TKeysOnCancel::~TKeysOnCancel() {
    if (!window_ || !window_->isVisible()) return;
    const auto usable = [](const QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
    QWidget* back = usable(before_) ? before_.data() : home_.data();
    if (usable(back)) back->setFocus(Qt::OtherFocusReason);
}
