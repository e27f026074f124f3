// The news window (Help > News): two texts fetched from a real FTP server on
// 127.0.0.1 at every showing of its tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTextBlock>
#include <QTest>
#include <QTextDocument>

#include "database/regprefs.h"
#include "exchange/formcheckforupdates.h"
#include "exchange/formnews.h"
#include "onlinefixture.h"
#include "support/userprompts.h"
#include "workspace/formabout.h"
#include "workspace/formmessage.h"
#include "workspace/formwhatsnew.h"
#include "workspace/longoperation.h"

namespace {

using testing_support::LoopbackFtp;
using testing_support::ServicesFile;

struct NewsTest : testing_support::OnlineMainTest {
    LoopbackFtp ftp;
    ServicesFile services{testing_support::loopbackServices(&ftp, nullptr)};

    NewsTest() {
        ftp.put("glossavanNews.txt", "Grüße aus Wien\r\nZweite Zeile\r\n");
        ftp.put("glossavanVersionHistory.txt", "2.0.1.0 – first\r\n");
    }
    ~NewsTest() override {
        if (frmNews) delete frmNews.data();
    }
    int newsTab() const {
        for (int i = 0; i < main->PageControl1->count(); ++i)
            if (frmNews && main->PageControl1->widget(i)->isAncestorOf(frmNews)) return i;
        return -1;
    }
};

TEST_F(NewsTest, FillsBothPagesAndFetchesAgainWhenItsTabComesBack) {
    start();
    const int tabs = main->PageControl1->count();
    miHelpNewsClick(*main);
    ASSERT_TRUE(frmNews);
    EXPECT_EQ(frmNews->richNews->toPlainText(), "Grüße aus Wien\nZweite Zeile\n");
    EXPECT_EQ(frmNews->richVersionHistory->toPlainText(), "2.0.1.0 – first\n");
    EXPECT_TRUE(frmNews->richNews->isReadOnly());
    ASSERT_EQ(main->PageControl1->count(), tabs + 1);
    EXPECT_EQ(newsTab(), tabs);
    EXPECT_EQ(main->PageControl1->currentIndex(), tabs);
    EXPECT_EQ(main->PageControl1->tabText(tabs), "glossavan News");

    // Another tab in front, then the news tab again: both files are fetched again.
    main->ShowFormAsTab(CreateForm<TfrmAbout>(main.get()));
    ftp.put("glossavanNews.txt", "Neu\r\n");
    ftp.put("glossavanVersionHistory.txt", "2.0.2.0\r\n");
    main->PageControl1->setCurrentIndex(newsTab());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frmNews->richVersionHistory->toPlainText() == "2.0.2.0\n"; }, 5000));
    EXPECT_EQ(frmNews->richNews->toPlainText(), "Neu\n");

    // The command brings the open window to the front instead of opening another.
    main->PageControl1->setCurrentIndex(tabs + 1);
    miHelpNewsClick(*main);
    EXPECT_EQ(main->PageControl1->count(), tabs + 2);
    EXPECT_EQ(main->PageControl1->currentIndex(), newsTab());
    EXPECT_TRUE(prompter.seen().empty());
}

// Escape closes the news tab only when its press came to the tab: not the Escape
// that answers No to the question of Check For Updates, nor the one that closes
// What's New (shown after the news at start-up), whose releases come to the tab.
TEST_F(NewsTest, AnEscapeClosesTheTabOnlyWhenItsPressCameThere) {
    start();
    miHelpNewsClick(*main);
    ASSERT_TRUE(frmNews);
    // The offscreen platform gives no window its activation back when the progress window goes.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    testing_support::UserPrompts user;
    const auto keys = [] { return QApplication::focusWidget(); };
    struct Case {
        const char* name;
        std::function<void(TfrmMain&)> pressElsewhere;
    };
    const Case cases[] = {
        {"Escape (No) on the question of Check For Updates",
         [](TfrmMain& m) {
             testing_support::pressOnNextModal(Qt::Key_Escape, "QMessageBox");
             miHelpCheckForUpdatesClick(m);
         }},
        {"Escape on What's New",
         [](TfrmMain& m) {
             REG_WriteShowWhatsNew(true);
             testing_support::pressOnNextModal(Qt::Key_Escape);
             ShowWhatsNewIfWanted(&m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.pressElsewhere(*main);
        QCoreApplication::processEvents();  // what the window system does before the next key
        ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_NE(keys(), nullptr);
        QTest::keyRelease(keys(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        ASSERT_TRUE(frmNews) << "the tab was closed";
        EXPECT_EQ(newsTab(), main->PageControl1->currentIndex());
    }
    // The tab's own Escape closes it.
    ASSERT_TRUE(keys() && (keys() == frmNews || frmNews->isAncestorOf(keys())));
    QTest::keyPress(keys(), Qt::Key_Escape);
    QTest::keyRelease(keys(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frmNews.isNull(); }, 2000));
}

// A failed first download is shown and leaves the tab docked with empty pages;
// the command itself goes on (the start-up sequence after it, too).
TEST_F(NewsTest, AFailureAtTheFirstShowingLeavesTheTabWithEmptyPages) {
    start();
    const int tabs = main->PageControl1->count();
    struct Case {
        const char* what;
        std::function<void(testing_support::ServiceValues&)> change;
        QString message;
    };
    // The loopback server refuses a wrong password after 3 seconds, as pyftpdlib does.
    const testing_support::LoopbackSilent silent;
    const Case cases[] = {
        {"wrong password", [](auto& v) { v["ftp_password"] = "wrong"; },
         "Failed To Establish Connection To Server:\r\r530 Authentication failed."},
        {"missing file", [](auto& v) { v["version_history_file"] = "gone.txt"; },
         "Problem Connecting To News Server.\r\r550 No such file or directory."},
        {"server that never greets", [&silent](auto& v) { v["ftp_port"] = QString::number(silent.port()); },
         "Failed To Establish Connection To Server:\r\rThe Server Stopped Answering: Nothing Came From It For 3 "
         "Seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto values = testing_support::loopbackServices(&ftp, nullptr);
        c.change(values);
        ServicesFile changed(values);
        prompter.clearSeen();
        prompter.answer(prompts::Ok);
        EXPECT_TRUE(prompts::guard([&] { miHelpNewsClick(*main); }));
        EXPECT_EQ(prompter.messages(), QStringList{c.message});
        ASSERT_TRUE(frmNews);
        EXPECT_EQ(newsTab(), tabs);
        EXPECT_EQ(main->PageControl1->count(), tabs + 1);
        EXPECT_EQ(main->PageControl1->currentIndex(), tabs);
        EXPECT_EQ(frmNews->richVersionHistory->toPlainText(), "");
        EXPECT_TRUE(frmNews->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(main->PageControl1->count(), tabs);
    }
}

// A news file of one line of 2 MB without a break: a megabyte of it is shown,
// with a note that the rest was left out, in pieces short enough to lay out.
TEST_F(NewsTest, AHugeLineIsCutAndShownInPieces) {
    QByteArray line(2 << 20, 'x');
    for (qsizetype i = 5000; i < line.size(); i += 7919) line[i] = ' ';
    // A two-byte character at the start, and one cut in two by the limit.
    line.replace(0, 2, "\xc3\xa4");
    line.replace(TfrmNews::NewsTextLimit - 1, 2, "\xc3\xa4");
    ftp.put("glossavanNews.txt", line);
    ftp.put("glossavanVersionHistory.txt", QByteArray(1 << 19, 'y') + "\r\nlast\r\n");
    start();
    testing_support::EventGaps gaps;
    miHelpNewsClick(*main);
    ASSERT_TRUE(frmNews);
    frmNews->richNews->viewport()->grab();
    EXPECT_TRUE(prompter.seen().empty());

    const QString news = frmNews->richNews->toPlainText();
    const QString note = "\n\n(The Rest Of This Text Was Left Out: It Is Longer Than 1 MB.)\n";
    EXPECT_TRUE(news.endsWith(note));
    EXPECT_TRUE(news.startsWith(u"\u00e4xxx"));
    EXPECT_FALSE(news.contains(QChar::ReplacementCharacter));
    const QString shown = news.chopped(note.size()).remove('\n');
    EXPECT_LE(shown.toUtf8().size(), TfrmNews::NewsTextLimit);
    EXPECT_GT(shown.toUtf8().size(), TfrmNews::NewsTextLimit - 1000);
    const QTextDocument* doc = frmNews->richNews->document();
    EXPECT_GT(doc->blockCount(), 500);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) ASSERT_LE(b.length() - 1, TfrmNews::NewsLineLimit);

    // Nothing is lost but the end: cut at blanks where there are some, else at the limit.
    const QString history = frmNews->richVersionHistory->toPlainText();
    EXPECT_FALSE(history.contains("Left Out"));
    EXPECT_EQ(QString(history).remove('\n'), QString(1 << 19, 'y') + "last");
    EXPECT_TRUE(history.startsWith(QString(TfrmNews::NewsLineLimit, 'y') + "\n"));
    EXPECT_LT(gaps.longest(), 3000);
}

// A server that stops sending for good: the download fails after the stall
// limit, saying so, and the window is drawn all the while.
TEST(StalledNews, FailsSayingTheServerStoppedAnswering) {
    struct Test : testing_support::OnlineMainTest {
        void TestBody() override {}
    } t;
    LoopbackFtp ftp({{}, 0, 20000});
    ServicesFile services{testing_support::loopbackServices(&ftp, nullptr)};
    ftp.put("glossavanNews.txt", QByteArray(200000, 'n'));
    ftp.put("glossavanVersionHistory.txt", "2.0.1.0\r\n");
    t.start();
    t.prompter.answer(prompts::Ok);
    testing_support::EventGaps gaps;
    EXPECT_TRUE(prompts::guard([&] { miHelpNewsClick(*t.main); }));
    EXPECT_EQ(t.prompter.messages(),
              QStringList{"Problem Connecting To News Server.\r\rThe Server Stopped Answering: Nothing Came From It "
                          "For 5 Seconds."});
    EXPECT_LT(gaps.longest(), 500);
    EXPECT_LT(gaps.elapsed(), 12000);
    EXPECT_FALSE(QFile::exists(SysInfo.TempDir + "glossavanNews.txt"));
    if (frmNews) delete frmNews.data();
}

// A slow download (200 KB at 10 KB/s) ended by the user, by its progress
// window's Cancel, by Escape where the keyboard is, or by the progress window's
// frame's Close button: it ends at once, without a message, and leaves the tab
// as a failed download does, with nothing left running.
TEST(SlowNews, TheUserEndsTheDownload) {
    struct Test : testing_support::OnlineMainTest {
        void TestBody() override {}
    } t;
    LoopbackFtp ftp({{}, 10000});
    ServicesFile services{testing_support::loopbackServices(&ftp, nullptr)};
    ftp.put("glossavanNews.txt", QByteArray(200000, 'n'));
    ftp.put("glossavanVersionHistory.txt", "2.0.1.0\r\n");
    t.start();
    const int tabs = t.main->PageControl1->count();
    const bool importable = t.main->miUtilitiesImportFromTextFile->isEnabled();
    const std::pair<const char*, std::function<void(TfrmMessage&)>> ways[] = {
        {"Cancel", [](TfrmMessage& p) { QTest::mouseClick(p.btnCancel, Qt::LeftButton); }},
        {"Escape",
         [](TfrmMessage& p) {
             QWidget* keyboard = QApplication::focusWidget();
             ASSERT_TRUE(keyboard && p.isAncestorOf(keyboard));
             QTest::keyPress(keyboard, Qt::Key_Escape);
             QTest::keyRelease(keyboard, Qt::Key_Escape);
         }},
        {"frame's Close", [](TfrmMessage& p) { EXPECT_FALSE(p.close()); }},
        // The user has clicked into the news page meanwhile.
        {"Escape in the tab",
         [&t](TfrmMessage&) {
             QApplication::setActiveWindow(t.main.get());
             QTest::mouseClick(frmNews->richNews->viewport(), Qt::LeftButton);
             QWidget* keyboard = QApplication::focusWidget();
             ASSERT_TRUE(keyboard && frmNews->isAncestorOf(keyboard));
             QTest::keyPress(keyboard, Qt::Key_Escape);
             QTest::keyRelease(keyboard, Qt::Key_Escape);
         }},
    };
    for (const auto& [way, act] : ways) {
        SCOPED_TRACE(way);
        QTimer::singleShot(500, [&act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<TfrmMessage*>(w); progress && progress->isVisible()) {
                    EXPECT_TRUE(progress->btnCancel->isVisible());
                    return act(*progress);
                }
            ADD_FAILURE() << "no progress window";
        });
        testing_support::EventGaps gaps;
        EXPECT_TRUE(prompts::guard([&] { miHelpNewsClick(*t.main); }));
        EXPECT_LT(gaps.elapsed(), 1500);
        EXPECT_LT(gaps.longest(), 500);
        EXPECT_TRUE(t.prompter.messages().isEmpty());
        ASSERT_TRUE(frmNews);
        EXPECT_EQ(t.main->PageControl1->count(), tabs + 1);
        EXPECT_EQ(frmNews->richNews->toPlainText(), "");
        EXPECT_FALSE(frmNews->Downloading);
        EXPECT_FALSE(TLongOperation::IsBusy());
        EXPECT_EQ(t.main->miUtilitiesImportFromTextFile->isEnabled(), importable);
        EXPECT_FALSE(QFile::exists(SysInfo.TempDir + "glossavanNews.txt"));
        EXPECT_TRUE(frmNews->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A refused transfer is reported with the server's reply and no stale copy is shown.
TEST_F(NewsTest, ARefusedTransferLeavesNoStaleCopyBehind) {
    start();
    miHelpNewsClick(*main);
    ASSERT_TRUE(frmNews);
    const QString local = SysInfo.TempDir + "glossavanVersionHistory.txt";
    ASSERT_TRUE(QFile::exists(local));
    main->ShowFormAsTab(CreateForm<TfrmAbout>(main.get()));
    QFile::remove(ftp.filePath("glossavanVersionHistory.txt"));
    ftp.put("glossavanNews.txt", "Neu\r\n");
    prompter.answer(prompts::Ok);
    main->PageControl1->setCurrentIndex(newsTab());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter.messages().isEmpty() && !frmNews->Downloading; }, 5000));
    EXPECT_EQ(prompter.messages(), QStringList{"Problem Connecting To News Server.\r\r550 No such file or directory."});
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_EQ(frmNews->richNews->toPlainText(), "Neu\n");
}

}  // namespace
