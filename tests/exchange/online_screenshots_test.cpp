// Grabs the support e-mail and news windows to PNG for the documentation.
// Runs only when GLOSSAVAN_SCREENSHOTS_DIR names the folder to write.
#include <gtest/gtest.h>

#include <memory>

#include "exchange/formnews.h"
#include "exchange/formsendemail.h"
#include "onlinefixture.h"
#include "support/screenshot.h"

namespace {

using testing_support::saveScreenshot;

// The fixture adds only a skip: each test here is reported as skipped rather than run unless
// screenshotsWanted() is true, so ordinary runs write no pictures.
struct OnlineScreenshots : testing_support::OnlineMainTest {
    void SetUp() override {
        if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    }
};

TEST_F(OnlineScreenshots, SendEmail) {
    // The form has no parent and the unique_ptr owns it, so it is deleted when the test ends,
    // after its picture has been saved.
    std::unique_ptr<TfrmSendEmail> form(CreateForm<TfrmSendEmail>(nullptr));
    form->edtFromEmailAddress->setText("anna@example.org");
    form->memoEmailBody->setPlainText(
        "Hello,\n\nSorting Portuguese terms puts \"ç\" after \"z\". Is there a rule I can add for it?\n\nAnna");
    form->chbSendDatabaseDetails->setChecked(true);
    form->lblFileToAttach->setText("/home/anna/Documents/Kitchen Terms.txt");
    saveScreenshot(form.get(), "send-email.png");
}

TEST_F(OnlineScreenshots, News) {
    // The loopback FTP server is named in the services file before start(), so the news command
    // finds the two files put on it below.
    testing_support::LoopbackFtp ftp;
    testing_support::ServicesFile services(testing_support::loopbackServices(&ftp, nullptr));
    ftp.put("glossavanNews.txt",
            "glossavan News\r\n\r\nVersion 2.1 is on its way: exports to spreadsheets keep the column widths you "
            "set in the grid, and the glossary index remembers its sort.\r\n\r\nThank you for the many comments "
            "sent through Help > Send Email. Keep them coming!\r\n");
    ftp.put("glossavanVersionHistory.txt", "2.0.1.0  Check For Updates and News\r\n2.0.0.0  First release\r\n");
    start();
    // A fixed window size makes each run give a picture of the same dimensions.
    main->resize(820, 520);
    miHelpNewsClick(*main);
    ASSERT_TRUE(frmNews);
    saveScreenshot(main.get(), "news.png");
    // The test deletes the news window itself, after the main window holding it has been grabbed.
    delete frmNews.data();
}

}  // namespace
