// The long-operation helper: busy count, throttled event pump, Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "workspace/longoperation.h"

namespace {

// The helper's clock is replaced by `now`, starting at 1000, so each test moves time by hand; the
// destructor restores the default clock.
struct LongOperationTest : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    qint64 now = 1000;
    LongOperationTest() {
        TLongOperation::SetClock([this] { return now; });
    }
    ~LongOperationTest() override { TLongOperation::SetClock({}); }
};

TEST_F(LongOperationTest, TheProgramIsBusyWhileAnyOperationRuns) {
    QSignalSpy spy(&TBusyNotifier::instance(), &TBusyNotifier::busyChanged);
    EXPECT_FALSE(TLongOperation::IsBusy());
    {
        TLongOperation outer(TLongOperation::Options{false, false, {}});
        {
            TLongOperation inner(TLongOperation::Options{false, false, {}});
            EXPECT_EQ(TLongOperation::BusyCount(), 2);
        }
        EXPECT_TRUE(TLongOperation::IsBusy());
    }
    EXPECT_FALSE(TLongOperation::IsBusy());
    // busyChanged fires only when the count goes from 0 to 1 and from 1 to 0; the inner operation
    // adds no signal.
    ASSERT_EQ(spy.count(), 2);  // busy once, idle once
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
}

TEST_F(LongOperationTest, EventsRunAtMostEvery40Milliseconds) {
    TLongOperation op(TLongOperation::Options{false, false, {}});
    int ran = 0;
    // A zero-delay timer only runs when events are processed, so `ran` shows whether a pump let
    // events through.
    auto post = [&] { QTimer::singleShot(0, [&] { ++ran; }); };

    post();
    // 39 ms after the operation began is still too early; at 40 ms the queued event runs.
    now += 39;
    EXPECT_TRUE(op.Pump());
    EXPECT_EQ(ran, 0);
    now += 1;
    EXPECT_TRUE(op.Pump());
    EXPECT_EQ(ran, 1);

    post();
    now += 10;
    op.Pump();
    EXPECT_EQ(ran, 1);  // the interval starts again at the last pump
    // PumpNow processes events whatever the time since the last pump.
    op.PumpNow();
    EXPECT_EQ(ran, 2);
}

TEST_F(LongOperationTest, CancelInTheProgressWindowStopsTheLoopAtTheNextRecord) {
    TLongOperation op(TLongOperation::Options{true, true, "Finding Text abc"});
    TfrmMessage* window = op.ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->lblMessage->text(), "Finding Text abc");

    int records = 0;
    // With 50 ms passing per record, every Continue pumps; the click queued at record 3 is handled
    // in the fourth call, which returns false, so records stays 3, and the 1000 cap only keeps a
    // failing loop from running forever.
    while (op.Continue() && records < 1000) {
        ++records;
        now += 50;
        if (records == 3) QTimer::singleShot(0, window->btnCancel, [window] { window->btnCancel->click(); });
    }
    EXPECT_EQ(records, 3);
    EXPECT_TRUE(op.Cancelled());

    // The status bar can still be written after Cancel.
    op.SetStatusText(0, "3");
    EXPECT_EQ(window->StatusBar1->PanelText(0), "3");
}

TEST_F(LongOperationTest, TheProgressWindowGoesWithTheOperationAlsoOnFailure) {
    // The QPointer turns null once the window is destroyed, which here happens while the exception
    // unwinds and destroys op.
    QPointer<TfrmMessage> window;
    try {
        TLongOperation op(TLongOperation::Options{true, false, "Compacting The Database, Please Wait ..."});
        window = op.ProgressWindow();
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(TLongOperation::IsBusy());
}

// The message window without Cancel is drawn before the work starts, and is wide enough
// for its message and for its caption beside the title bar's icon and buttons.
TEST_F(LongOperationTest, TheMessageWindowIsDrawnBeforeTheWorkAndWideEnoughForItsTexts) {
    // Counts paint events of the widget named lblMessage through an application-wide filter;
    // returning false lets every event pass on.
    struct PaintCount : QObject {
        int labels = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched->objectName() == "lblMessage") ++labels;
            return false;
        }
    };
    // A long message, a one-letter one and one wider than a usual window, so the width has to
    // follow the text in every case.
    for (const QString& message : {QString("Pasting Expressions..."), QString("x"),
                                   QString("Making A Database Backup, Please Wait ..."), QString(90, 'W')}) {
        SCOPED_TRACE(message.toStdString());
        PaintCount paints;
        qApp->installEventFilter(&paints);
        TLongOperation op(TLongOperation::Options{true, false, message});
        // The filter is removed right after construction, so every counted paint happened before
        // the constructor returned, before any work.
        qApp->removeEventFilter(&paints);
        EXPECT_GE(paints.labels, 1);
        const TfrmMessage& window = *op.ProgressWindow();
        const int text = window.lblMessage->fontMetrics().horizontalAdvance(message);
        EXPECT_GE(window.lblMessage->width(), text);
        // The window needs 30 px beyond the text, and 200 px beside its caption for the title
        // bar's icon and buttons.
        EXPECT_GE(window.width(), text + 30);
        EXPECT_GE(window.width(), window.fontMetrics().horizontalAdvance(window.windowTitle()) + 200);
    }
}

}  // namespace
