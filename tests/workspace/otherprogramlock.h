#pragma once
// Another program that holds the database file locked, and the user who, once
// the program shows that it waits for it, sees the wait window drawn and presses
// its Cancel; the other program lets go at that moment, so whatever the command
// would do after the failed read could be done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

#include "platform/sql/connection.h"
#include "workspace/formmessage.h"
#include "workspace/longoperation.h"

namespace testing_support {

class OtherProgramLock {
public:
    // Takes the file's exclusive lock; the program's own connection must hold none.
    explicit OtherProgramLock(const QString& path) : c_(sql::Connection::open(path)) {
        EXPECT_EQ(sqlite3_exec(c_->handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void letGo() {
        if (c_->inTransaction()) sqlite3_exec(c_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    std::unique_ptr<sql::Connection> c_;
};

// Watches every event: a wait runs no timers, only drawing, posted calls and the
// input of its window.
class UserWhoCancelsTheWait : public QObject {
public:
    UserWhoCancelsTheWait() { qApp->installEventFilter(this); }
    ~UserWhoCancelsTheWait() override { qApp->removeEventFilter(this); }
    // The lock to let go of when Cancel is pressed; none: the user only cancels.
    void setLock(OtherProgramLock* lock) { lock_ = lock; }

    int waits = 0;          // wait windows met
    bool wasModal = false;  // each took the user's input alone
    int paints = 0;         // paints of the wait windows

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        auto* m = qobject_cast<TfrmMessage*>(o);
        if (!m || m->lblMessage->text() != TLockWaitInSight::WaitMessage()) return false;
        ++paints;
        if (m == seen_) return false;
        seen_ = m;
        ++waits;
        wasModal = m->isModal();
        // Drawn: the user presses Cancel, as the other program lets go.
        QMetaObject::invokeMethod(
            this,
            [this, m = QPointer<TfrmMessage>(m)] {
                if (lock_) lock_->letGo();
                if (m) QTest::mouseClick(m->btnCancel, Qt::LeftButton);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<TfrmMessage> seen_;
    OtherProgramLock* lock_ = nullptr;
    TLockWaitInSight inSight_;
};

}  // namespace testing_support
