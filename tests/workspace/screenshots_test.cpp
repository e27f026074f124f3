// Grabs the utility windows to PNG for the documentation. Runs only when
// GLOSSAVAN_SCREENSHOTS_DIR names the folder to write (docs/screenshots/).
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <memory>

#include "support/prefsfixture.h"
#include "support/qelinfo.h"
#include "support/scriptedprompter.h"
#include "workspace/formabout.h"
#include "workspace/formeditmemo.h"
#include "workspace/formmessage.h"
#include "workspace/formwhatsnew.h"

namespace {

void save(QWidget* window, const QString& file) {
    window->show();
    QTest::qWait(50);
    const QString folder = qEnvironmentVariable("GLOSSAVAN_SCREENSHOTS_DIR");
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(QDir(folder).filePath(file))) << file.toStdString();
}

TEST(Screenshots, UtilityWindows) {
    if (qEnvironmentVariableIsEmpty("GLOSSAVAN_SCREENSHOTS_DIR")) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    AppInfo.Version = "1.0.0.1";
    AppInfo.BuildDate = "2024/05/20";

    std::unique_ptr<TfrmAbout> about(CreateForm<TfrmAbout>(nullptr));
    save(about.get(), "about.png");

    std::unique_ptr<TfrmWhatsNew> whatsNew(CreateForm<TfrmWhatsNew>(nullptr));
    save(whatsNew.get(), "whatsnew.png");

    std::unique_ptr<TfrmMessage> progress(CreateForm<TfrmMessage>(nullptr));
    progress->SetDisplayCancel(true);
    progress->SetMessage("Finding Text maison");
    progress->StatusBar1->SetPanelText(0, "1250");
    save(progress.get(), "progress.png");

    std::unique_ptr<TfrmEditMemo> memo(CreateForm<TfrmEditMemo>(nullptr));
    memo->TheMemo->setPlainText("A house; a dwelling.\nUsed for buildings that people live in.");
    save(memo.get(), "editmemo.png");
}

}  // namespace
