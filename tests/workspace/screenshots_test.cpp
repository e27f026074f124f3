// Grabs the utility windows to PNG for the documentation. Runs only when
// GLOSSAVAN_SCREENSHOTS_DIR names the folder to write (docs/screenshots/).
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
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

// On a real display (Xvfb with a window manager) the window is taken from the
// screen with its frame; elsewhere its contents only.
void save(QWidget* window, const QString& file) {
    window->show();
    QTest::qWait(800);  // the window manager has framed it
    const QString folder = qEnvironmentVariable("GLOSSAVAN_SCREENSHOTS_DIR");
    QDir().mkpath(folder);
    QPixmap shot;
    if (QGuiApplication::platformName() == "xcb") {
        const QRect frame = window->frameGeometry();
        shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        shot = window->grab();
    }
    EXPECT_TRUE(shot.save(QDir(folder).filePath(file))) << file.toStdString();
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
    memo->hide();

    // The Check Database report, with a line longer than the window is wide.
    memo->ViewerMode = true;
    memo->TheMemo->setPlainText(
        "Glossary 'Kitchen and Food': the language name 'Portuguese (Brazil)' is wider than its column at the "
        "default font size; widen the column or shorten the name in the glossary index.\n"
        "Glossary 'Old Terms': its table of expressions EXP7 is missing.");
    save(memo.get(), "messageviewer.png");
}

}  // namespace
