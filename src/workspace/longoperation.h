#pragma once
// Long operations run on the GUI thread. A TLongOperation marks the program busy
// for its lifetime (the main window reads BusyCount to refuse to close and to
// disable the commands that change the database), optionally shows the progress
// window, lets pending events run at most every PumpInterval milliseconds, and
// carries the Cancel flag that the operation checks before every record.

#include <QAbstractButton>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/sql/connection.h"
#include "platform/widgets/qtprompter.h"
#include "workspace/formmessage.h"

// Tells who is interested when the program turns busy or idle.
class TBusyNotifier : public QObject {
    Q_OBJECT
public:
    static TBusyNotifier& instance();
signals:
    void busyChanged(bool busy);
};

class TLongOperation {
public:
    static constexpr qint64 PumpInterval = 40;  // milliseconds
    using Clock = std::function<qint64()>;      // milliseconds from any fixed start

    struct Options {
        bool showProgress = true;    // show the progress window
        bool displayCancel = false;  // with its Cancel button
        QString message;
    };

    explicit TLongOperation(const Options& options);
    TLongOperation() : TLongOperation(Options{}) {}
    ~TLongOperation();
    TLongOperation(const TLongOperation&) = delete;
    TLongOperation& operator=(const TLongOperation&) = delete;

    // The progress window's message; drawn when events next run.
    void SetMessage(const QString& text);
    void SetStatusText(int panel, const QString& text);

    // Lets pending events run when PumpInterval has passed since they last ran;
    // returns true while the operation goes on (Cancel not pressed).
    bool Pump();
    // Lets pending events run now.
    void PumpNow();
    // Pump, then the Cancel flag: what a loop calls before every record.
    bool Continue() { return Pump(); }

    bool Cancelled() const;
    void Cancel() { cancelled_ = true; }

    TfrmMessage* ProgressWindow() const { return progress_.get(); }

    // Long operations under way in the whole program.
    static int BusyCount();
    static bool IsBusy() { return BusyCount() > 0; }

    // Replaces the clock (tests); an empty one restores the real one.
    static void SetClock(Clock clock);

private:
    void Leave();
    std::unique_ptr<TfrmMessage> progress_;
    qint64 lastPump_ = 0;
    bool cancelled_ = false;
};

// While one lives, a statement that waits for another program's lock waits in
// sight: the windows keep being drawn and, once the wait has lasted ShowAfter, a
// window says so with Cancel (and takes the user's input meanwhile, the program
// busy). Cancel, or a wait of WaitLimit, gives up: the statement fails with the
// message that the database is in use by another program.
class TLockWaitInSight : public sql::LockWait {
public:
    static constexpr qint64 ShowAfter = 250;    // milliseconds
    static constexpr qint64 WaitLimit = 30000;  // milliseconds
    static QString WaitMessage() { return QStringLiteral("Waiting For Another Program To Let Go Of The Database..."); }

    TLockWaitInSight() { sql::setLockWait(this); }
    ~TLockWaitInSight() override;
    TLockWaitInSight(const TLockWaitInSight&) = delete;
    TLockWaitInSight& operator=(const TLockWaitInSight&) = delete;

    bool wait(qint64 waitedMs) override;
    void ended() override;
    // A row drawn under the lock showed empty: the windows are drawn again a moment later.
    void refused() noexcept override;
    // The window of the wait under way; null before it shows.
    TfrmMessage* Window() const { return window_.get(); }

private:
    std::unique_ptr<TLongOperation> busy_;
    std::unique_ptr<TfrmMessage> window_;
    std::optional<widgets::KeyboardReturn> keys_;  // from when the window shows until it is gone
    bool inWait_ = false;                          // events run for a wait: a wait they start gives up at once
    QObject redraws_;                              // the context of the drawing again after refused(): goes with this
    bool redrawDue_ = false;
};

// The keyboard of a window whose long operation runs beside its own Cancel button:
// on that button while the operation runs (so Escape or Space stops it), and back
// where it was in the window, or on `home`, when it ends. Made before the window's
// controls are disabled; freed after they are enabled again.
class TKeysOnCancel {
public:
    TKeysOnCancel(QWidget* window, QWidget* home);
    ~TKeysOnCancel();
    TKeysOnCancel(const TKeysOnCancel&) = delete;
    TKeysOnCancel& operator=(const TKeysOnCancel&) = delete;

    // Once the button is shown and enabled.
    void Start(QWidget* cancel);
    // For the window's key handler: Escape presses the Cancel while the operation runs
    // (`running`); true when it did.
    static bool EscapePressesCancel(const QKeyEvent* event, QAbstractButton* cancel, bool running);

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> home_;
    QPointer<QWidget> before_;
};
