// Grabs the utility windows to PNG for the documentation. Runs only when
// GLOSSAVAN_SCREENSHOTS_DIR names the folder to write (docs/screenshots/).
#include <gtest/gtest.h>

#include <memory>

#include "support/prefsfixture.h"
#include "support/qelinfo.h"
#include "support/scriptedprompter.h"
#include "support/screenshot.h"
#include "workspace/formabout.h"
#include "workspace/formeditmemo.h"
#include "workspace/formmessage.h"
#include "workspace/formwhatsnew.h"

namespace {

using testing_support::saveScreenshot;

// The test skips itself unless screenshotsWanted() holds; the preferences live in memory and every
// prompt goes to the scripted prompter, and the version and build values are set first because the
// About window reads them when it is made.
TEST(Screenshots, UtilityWindows) {
    if (!testing_support::screenshotsWanted()) GTEST_SKIP() << "GLOSSAVAN_SCREENSHOTS_DIR not set";
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
    AppInfo.Version = "1.0.0.1";
    AppInfo.BuildDate = "2024/05/20";

    std::unique_ptr<TfrmAbout> about(CreateForm<TfrmAbout>(nullptr));
    saveScreenshot(about.get(), "about.png");

    std::unique_ptr<TfrmWhatsNew> whatsNew(CreateForm<TfrmWhatsNew>(nullptr));
    saveScreenshot(whatsNew.get(), "whatsnew.png");

    // The progress window is grabbed as a user meets it during a search: Cancel shown, a message,
    // and a count in the first panel of its status bar, which makes that bar visible.
    std::unique_ptr<TfrmMessage> progress(CreateForm<TfrmMessage>(nullptr));
    progress->SetDisplayCancel(true);
    progress->SetMessage("Finding Text maison");
    progress->StatusBar1->SetPanelText(0, "1250");
    saveScreenshot(progress.get(), "progress.png");

    std::unique_ptr<TfrmEditMemo> memo(CreateForm<TfrmEditMemo>(nullptr));
    memo->TheMemo->setPlainText("A house; a dwelling.\nUsed for buildings that people live in.");
    saveScreenshot(memo.get(), "editmemo.png");
    // Hidden before ViewerMode is set, so the next showing, inside saveScreenshot, applies the
    // viewer's title, buttons and read-only text to the same window.
    memo->hide();

    // The Check Database report, with a line longer than the window is wide.
    memo->ViewerMode = true;
    memo->TheMemo->setPlainText(
        "Glossary 'Kitchen and Food': the language name 'Portuguese (Brazil)' is wider than its column at the "
        "default font size; widen the column or shorten the name in the glossary index.\n"
        "Glossary 'Old Terms': its table of expressions EXP7 is missing.");
    saveScreenshot(memo.get(), "messageviewer.png");
}

}  // namespace
