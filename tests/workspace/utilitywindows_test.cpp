// The progress, long-text, find, About and What's New windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QUrl>
#include <memory>

#include "database/regprefs.h"
#include "platform/os/os.h"
#include "support/prefsfixture.h"
#include "support/qelinfo.h"
#include "support/scriptedprompter.h"
#include "workspace/formabout.h"
#include "workspace/formeditmemo.h"
#include "workspace/formfind.h"
#include "workspace/formmessage.h"
#include "workspace/formwhatsnew.h"

namespace {

struct UtilityWindows : ::testing::Test {
    testing_support::MemoryPreferences prefs;
    testing_support::ScriptedPrompter prompter;
};

// Without Cancel shown, the window fits its width to its message and keeps a fixed height: a label
// 400 pixels wide gives a window 430 wide and 160 high.
TEST_F(UtilityWindows, ProgressWithoutCancelFitsItsMessage) {
    std::unique_ptr<TfrmMessage> m(CreateForm<TfrmMessage>(nullptr));
    EXPECT_FALSE(m->DisplayCancel());
    m->SetMessage("Making A Database Backup, Please Wait ...");
    m->show();
    EXPECT_EQ(m->windowTitle(), "Message");
    EXPECT_FALSE(m->btnCancel->isVisible());
    EXPECT_EQ(m->width(), m->lblMessage->width() + 30);
    EXPECT_EQ(m->height(), 160);
}

// With Cancel shown, the size stays at 607 by 205 whatever the message. Escape only raises
// Cancelled(): the window stays visible and is left for its owner to close.
TEST_F(UtilityWindows, ProgressWithCancelKeepsItsSizeAndCancelOnlyRaisesTheFlag) {
    std::unique_ptr<TfrmMessage> m(CreateForm<TfrmMessage>(nullptr));
    m->SetDisplayCancel(true);
    m->SetMessage("Finding Text abc");
    m->show();
    EXPECT_EQ(m->size(), QSize(607, 205));
    EXPECT_TRUE(m->btnCancel->isVisible());
    EXPECT_FALSE(m->Cancelled());
    QTest::keyClick(m.get(), Qt::Key_Escape);
    EXPECT_TRUE(m->Cancelled());
    EXPECT_TRUE(m->isVisible());
}

// The middle of the screen, also for a window whose owner stands elsewhere and for the
// progress window after it has fitted itself to its message.
TEST_F(UtilityWindows, CentredWindowsStandInTheMiddleOfTheScreen) {
    // The owner stands near the top left corner, so a window centred on its owner would fail here.
    // About is the owner's child yet must still sit at the centre of the screen's available area,
    // within 2 pixels for rounding.
    QWidget owner;
    owner.setGeometry(20, 30, 300, 200);
    owner.show();
    const QPoint middle = owner.screen()->availableGeometry().center();
    TfrmAbout* about = CreateForm<TfrmAbout>(&owner);
    std::unique_ptr<TfrmMessage> progress(CreateForm<TfrmMessage>(nullptr));
    // The message is set before the first showing, so the check covers the window after it has
    // fitted its width to the message.
    progress->SetMessage("Making A Database Backup, Please Wait ...");
    std::unique_ptr<TfrmFind> find(CreateForm<TfrmFind>(nullptr));
    for (TfrmBase* w : std::initializer_list<TfrmBase*>{about, progress.get(), find.get()}) {
        w->show();
        EXPECT_LE((w->frameGeometry().center() - middle).manhattanLength(), 2) << w->objectName().toStdString();
        w->hide();
    }
    // Moved away by the user, it comes back to the middle at its next showing.
    find->move(0, 0);
    find->show();
    EXPECT_LE((find->frameGeometry().center() - middle).manhattanLength(), 2);
}

// The fixed-size windows have no minimise or maximise button, and none of them
// shows a tool bar or status bar it does not use.
TEST_F(UtilityWindows, FixedWindowsHaveNoMinMaxButtonsAndNoEmptyFurniture) {
    // One list of TfrmBase owners lets all five windows go through the same checks and be freed at
    // the end.
    std::vector<std::unique_ptr<TfrmBase>> windows;
    windows.emplace_back(CreateForm<TfrmAbout>(nullptr));
    windows.emplace_back(CreateForm<TfrmFind>(nullptr));
    windows.emplace_back(CreateForm<TfrmEditMemo>(nullptr));
    windows.emplace_back(CreateForm<TfrmMessage>(nullptr));
    windows.emplace_back(CreateForm<TfrmWhatsNew>(nullptr));
    for (const auto& w : windows) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->show();
        const Qt::WindowFlags flags = w->windowFlags();
        // What's New is left out of the fixed-size checks. For the rest, equal minimum and maximum
        // sizes are what make the window fixed.
        if (w->objectName() != "frmWhatsNew") {
            EXPECT_EQ(w->minimumSize(), w->maximumSize());
            EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            // With no button named at all the window system would offer every one.
            EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
            EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        }
        EXPECT_FALSE(w->ToolBarBase->isVisible());
        EXPECT_FALSE(w->StatusBar1->isVisible());
        w->hide();
    }
}

// The status bar stays hidden until a panel gets text. A close request then works as Cancel:
// close() returns false, the window stays, and the flag is raised.
TEST_F(UtilityWindows, ProgressShowsItsStatusBarWhenACountComesAndItsCloseButtonIsCancel) {
    std::unique_ptr<TfrmMessage> m(CreateForm<TfrmMessage>(nullptr));
    m->SetDisplayCancel(true);
    m->show();
    EXPECT_FALSE(m->StatusBar1->isVisible());
    m->StatusBar1->SetPanelText(0, "1250");
    EXPECT_TRUE(m->StatusBar1->isVisible());

    EXPECT_FALSE(m->close());
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(m->Cancelled());
}

// Each test gets a fresh memo window, and the global frmEditMemo points at it. The unique_ptr
// frees it when the test ends.
struct EditMemoTest : UtilityWindows {
    EditMemoTest() {
        memo.reset(CreateForm<TfrmEditMemo>(nullptr));
        frmEditMemo = memo.get();
    }
    std::unique_ptr<TfrmEditMemo> memo;
};

// Return accepts the text without inserting a line break, so " line" typed at the end gives "first
// line" and mrOk.
TEST_F(EditMemoTest, EditorReturnIsOkWithoutALineBreakAndEscapeIsCancel) {
    memo->TheMemo->setPlainText("first");
    memo->TheMemo->moveCursor(QTextCursor::End);
    memo->show();
    EXPECT_EQ(memo->windowTitle(), "Edit Memo Field");
    EXPECT_TRUE(memo->btnOK->isVisible());
    EXPECT_FALSE(memo->btnCopy->isVisible());
    EXPECT_FALSE(memo->TheMemo->isReadOnly());
    QTest::keyClicks(memo->TheMemo, " line");
    QTest::keyClick(memo->TheMemo, Qt::Key_Return);
    EXPECT_FALSE(memo->isVisible());
    EXPECT_EQ(memo->result(), mrOk);
    EXPECT_EQ(memo->TheMemo->toPlainText(), "first line");

    // The same window, shown again, closes on Escape with mrCancel and keeps the text from before.
    memo->show();
    QTest::keyClick(memo->TheMemo, Qt::Key_Escape);
    EXPECT_FALSE(memo->isVisible());
    EXPECT_EQ(memo->result(), mrCancel);
}

// Viewer mode swaps OK for Copy, renames Cancel to Close, titles the window "Messages" and makes
// the text read-only. These settings are applied at showing, so ViewerMode is set before show().
TEST_F(EditMemoTest, ViewerCopiesWithoutClosingAndReturnStillClosesWithOk) {
    memo->ViewerMode = true;
    memo->TheMemo->setPlainText("Row 3: duplicate\nRow 9: too long");
    memo->show();
    EXPECT_EQ(memo->windowTitle(), "Messages");
    EXPECT_EQ(memo->btnCancel->text(), "Close");
    EXPECT_TRUE(memo->btnCopy->isVisible());
    EXPECT_FALSE(memo->btnOK->isVisible());
    EXPECT_TRUE(memo->TheMemo->isReadOnly());

    // A long line reads whole, wrapped at the window's width.
    const QString longLine = QString("The Language Name Is Too Wide For The Column Of The Glossary. ").repeated(4);
    memo->TheMemo->appendPlainText(longLine);
    // The short wait lets the layout run after the append. Then more than one line in the last
    // block, with no horizontal scroll range, shows that the text wraps instead of scrolling
    // sideways.
    QTest::qWait(10);
    EXPECT_GT(memo->TheMemo->document()->lastBlock().layout()->lineCount(), 1);
    EXPECT_EQ(memo->TheMemo->horizontalScrollBar()->maximum(), 0);
    // The two known lines are set back, so the clipboard check below compares exact text.
    memo->TheMemo->setPlainText("Row 3: duplicate\nRow 9: too long");

    // The clipboard is cleared first, so its text can only have come from Copy, which leaves the
    // window open.
    QGuiApplication::clipboard()->clear();
    memo->btnCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Row 3: duplicate\nRow 9: too long");
    EXPECT_TRUE(memo->isVisible());

    // Return still closes with mrOk, though the OK button is hidden in this mode.
    QTest::keyClick(memo->TheMemo, Qt::Key_Return);
    EXPECT_FALSE(memo->isVisible());
    EXPECT_EQ(memo->result(), mrOk);
}

// MemoCaption titles one showing only: closing clears it. Turning ViewerMode off brings back the
// editor's title, the "&Cancel" text and an editable memo at the next showing.
TEST_F(EditMemoTest, ACaptionHoldsForOneUseOnlyAndTheModesSwitchBack) {
    memo->MemoCaption = "Notes Of abc";
    memo->show();
    EXPECT_EQ(memo->windowTitle(), "Notes Of abc");
    memo->btnCancel->click();
    EXPECT_TRUE(memo->MemoCaption.isEmpty());

    memo->ViewerMode = true;
    memo->show();
    EXPECT_EQ(memo->windowTitle(), "Messages");
    memo->btnCancel->click();
    memo->ViewerMode = false;
    memo->show();
    EXPECT_EQ(memo->windowTitle(), "Edit Memo Field");
    EXPECT_EQ(memo->btnCancel->text(), "&Cancel");
    EXPECT_FALSE(memo->TheMemo->isReadOnly());
}

// Return presses the default button and gives mrOk. At the next showing the earlier text is still
// there and wholly selected, so typing replaces it.
TEST_F(UtilityWindows, FindPromptKeepsItsTextSelectedForTheNextSearch) {
    std::unique_ptr<TfrmFind> find(CreateForm<TfrmFind>(nullptr));
    frmFind = find.get();
    find->show();
    QTest::keyClicks(find->edtTextToFind, "maison");
    QTest::keyClick(find->edtTextToFind, Qt::Key_Return);  // the default button
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(find->result(), mrOk);

    find->show();
    EXPECT_EQ(find->edtTextToFind->text(), "maison");
    EXPECT_EQ(find->edtTextToFind->selectedText(), "maison");
    QTest::keyClick(find->edtTextToFind, Qt::Key_Escape);
    EXPECT_EQ(find->result(), mrCancel);
    // Destroying the window sets the global frmFind back to nullptr.
    find.reset();
    EXPECT_EQ(frmFind, nullptr);
}

// The URL opener is swapped for one that records each URL and succeeds or fails as `opens` says.
// The earlier opener is put back after the block, once the window is gone.
TEST_F(UtilityWindows, AboutShowsTheVersionAndMailsTheChosenAddressByMouseOrKeyboard) {
    AppInfo.Version = "1.2.3.4";
    AppInfo.BuildDate = "2024/05/20";
    QList<QUrl> opened;
    bool opens = true;
    os::UrlOpener previous = os::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return os::OpenResult(opens, opens ? "" : "No Program To Open It Was Found.");
    });
    {
        std::unique_ptr<TfrmAbout> about(CreateForm<TfrmAbout>(nullptr));
        about->show();
        QApplication::setActiveWindow(about.get());
        EXPECT_EQ(about->windowTitle(), "About glossavan QX");
        EXPECT_EQ(about->Version->text(), "Version 1.2.3.4 - 2024/05/20");
        ASSERT_EQ(about->ContactLabels.size(), 2u);
        QLabel* contact = about->ContactLabels.front();
        ASSERT_TRUE(contact->text().contains('@'));
        QTest::mouseClick(contact, Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1);
        // The mail link carries a subject, with its spaces encoded as %20 in the fully encoded
        // form.
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
                  "mailto:" + contact->text() + "?subject=glossavan%20QX%20Question");
        EXPECT_TRUE(about->isVisible());
        // When the opener succeeds, no prompt is shown.
        EXPECT_TRUE(prompter.seen().empty());

        // Tab reaches each address in turn, Return opens it and leaves the window open.
        QLabel* second = about->ContactLabels.back();
        // Tab goes from OK to the first address and then to the second, so each address can be
        // reached from the keyboard.
        about->btnOk->setFocus();
        QTest::keyClick(about->btnOk, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), contact);
        QTest::keyClick(contact, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), second);
        // When opening fails, one error prompt joins the command's problem line and the opener's
        // reason with "\r", and the window stays open.
        opens = false;  // and no mail program is there
        prompter.answer(prompts::Ok);
        QTest::keyClick(second, Qt::Key_Return);
        ASSERT_EQ(opened.size(), 2);
        EXPECT_EQ(opened[1].path(), second->text());
        ASSERT_EQ(prompter.seen().size(), 1u);
        EXPECT_EQ(prompter.seen()[0].type, prompts::MsgType::Error);
        EXPECT_EQ(prompter.seen()[0].text,
                  "Problem Opening A New Email To '" + second->text() + "'.\rNo Program To Open It Was Found.");
        EXPECT_TRUE(about->isVisible());

        // Escape is the one key here that closes About.
        QTest::keyClick(about.get(), Qt::Key_Escape);
        EXPECT_FALSE(about->isVisible());
    }
    os::setUrlOpener(previous);
}

// The scripted answer stands in for the user in the modal run. Afterwards no About child is left
// on the owner, so the window is freed once it closes.
TEST_F(UtilityWindows, AboutCommandShowsTheWindowModally) {
    prompter.answerModal([](QObject* w) {
        EXPECT_NE(qobject_cast<TfrmAbout*>(w), nullptr);
        return mrOk;
    });
    QWidget owner;
    miHelpAboutClick(&owner);
    EXPECT_TRUE(owner.findChildren<TfrmAbout*>().isEmpty());  // freed after use
}

// Clearing the check box stores "0" under a key that includes the version, and the window's width
// is saved under its form key.
TEST_F(UtilityWindows, WhatsNewClearedStaysAwayForThisVersionOnly) {
    AppInfo.Version = "1.0.0.1";
    prompter.answerModal([](QObject* w) {
        auto* window = qobject_cast<TfrmWhatsNew*>(w);
        EXPECT_NE(window, nullptr);
        if (!window) return mrCancel;
        EXPECT_TRUE(window->chbShowWhatsNewAtStartup->isChecked());
        EXPECT_FALSE(window->memoWhatsNew->toPlainText().isEmpty());
        window->chbShowWhatsNewAtStartup->click();
        return mrOk;
    });
    ShowWhatsNewIfWanted(nullptr);
    EXPECT_EQ(prefs.store().values().value("Show Whats New 1.0.0.1"), "0");
    EXPECT_TRUE(prefs.store().values().contains("\\Forms-frmWhatsNew Width"));

    ShowWhatsNewIfWanted(nullptr);  // not again: no prompt is queued
    EXPECT_EQ(prompter.seen().size(), 1u);

    // With a new version there is no stored key yet, so the window shows again with its box
    // checked, and "1" is stored for that version.
    AppInfo.Version = "1.0.0.2";
    prompter.answerModal([](QObject* w) {
        EXPECT_TRUE(qobject_cast<TfrmWhatsNew*>(w)->chbShowWhatsNewAtStartup->isChecked());
        return mrOk;
    });
    ShowWhatsNewIfWanted(nullptr);
    EXPECT_EQ(prefs.store().values().value("Show Whats New 1.0.0.2"), "1");
}

}  // namespace
