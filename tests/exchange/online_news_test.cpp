// The news window (Help > News): two texts fetched from a real FTP server on
// 127.0.0.1 at every showing of its tab.
#include <gtest/gtest.h>

#include <QFile>

#include "exchange/formnews.h"
#include "onlinefixture.h"
#include "workspace/formabout.h"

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
    EXPECT_EQ(frmNews->richNews->toPlainText(), "Neu\n");
    EXPECT_EQ(frmNews->richVersionHistory->toPlainText(), "2.0.2.0\n");

    // The command brings the open window to the front instead of opening another.
    main->PageControl1->setCurrentIndex(tabs + 1);
    miHelpNewsClick(*main);
    EXPECT_EQ(main->PageControl1->count(), tabs + 2);
    EXPECT_EQ(main->PageControl1->currentIndex(), newsTab());
    EXPECT_TRUE(prompter.seen().empty());
}

// A window whose first download fails is freed, never left hidden and undocked.
TEST_F(NewsTest, AFailureAtTheFirstShowingLeavesNoWindow) {
    start();
    const int tabs = main->PageControl1->count();
    struct Case {
        const char* what;
        std::function<void(testing_support::ServiceValues&)> change;
        QString message;
    };
    const Case cases[] = {
        {"wrong password", [](auto& v) { v["ftp_password"] = "wrong"; },
         "Failed To Establish Connection To Server:\r\r530 Authentication failed."},
        {"missing file", [](auto& v) { v["version_history_file"] = "gone.txt"; },
         "Problem Connecting To News Server.\r\r550 No such file or directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto values = testing_support::loopbackServices(&ftp, nullptr);
        c.change(values);
        ServicesFile changed(values);
        prompter.clearSeen();
        prompter.answer(prompts::Ok);
        EXPECT_FALSE(prompts::guard([&] { miHelpNewsClick(*main); }));
        EXPECT_EQ(prompter.messages(), QStringList{c.message});
        EXPECT_FALSE(frmNews);
        EXPECT_TRUE(main->findChildren<TfrmNews*>().isEmpty());
        EXPECT_EQ(main->PageControl1->count(), tabs);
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
    EXPECT_EQ(prompter.messages(), QStringList{"Problem Connecting To News Server.\r\r550 No such file or directory."});
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_EQ(frmNews->richNews->toPlainText(), "Neu\n");
}

}  // namespace
