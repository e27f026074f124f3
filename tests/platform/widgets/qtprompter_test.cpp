// The Qt prompter shows real message boxes and dialogs; each test answers the
// modal widget from a timer, as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/widgets/qtprompter.h"
#include "support/keyboardowner.h"

namespace {

// Runs `act` on the modal widget as soon as one is shown.
void whenModal(std::function<void(QWidget*)> act) {
    // The timer hangs on qApp so it outlives the caller. It polls every 5 ms because the modal
    // widget shows up only once the prompter's blocking call runs its own event loop. That is why
    // each test calls whenModal first and then makes the call.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopping and queueing deletion before `act` means a nested event loop started by
            // `act` cannot fire this timer again. deleteLater is used because the timer is still
            // inside its own timeout slot.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(5);
}

// Captions are compared with every "&" removed, so "&Yes" matches "Yes". Gives nullptr when no
// button matches or the match is not a QPushButton.
QPushButton* buttonWithText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text().remove('&') == text) return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// One message box kind: what to ask the prompter for, what the box must show, which caption to
// click and which prompts::Button that click must return.
struct BoxCase {
    const char* name;
    prompts::MsgType type;
    prompts::Buttons buttons;
    prompts::Button defaultButton;
    QStringList expectedButtons;  // captions without "&"
    QString expectedDefault;
    QString press;
    prompts::Button expectedResult;
    QMessageBox::Icon icon;
    QString title;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

// Each "\r" in the message must reach the box as "\n". The doubled "\r\r" therefore gives an empty
// line before "Last.".
TEST_P(MessageBoxTest, ShowsKindButtonsAndDefaultAndReturnsThePressedButton) {
    const BoxCase c = GetParam();
    widgets::QtPrompter prompter;
    QString shownText, shownTitle, shownDefault;
    QStringList shownButtons;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    // Captures by reference. It runs inside prompter.message's loop, while these locals are still
    // alive.
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownTitle = box->windowTitle();
        shownIcon = box->icon();
        for (QAbstractButton* b : box->buttons()) shownButtons << b->text().remove('&');
        if (box->defaultButton()) shownDefault = box->defaultButton()->text().remove('&');
        QPushButton* press = buttonWithText(box, c.press);
        ASSERT_NE(press, nullptr);
        press->click();
    });
    // Blocks until the lambda above clicks a button, then returns the prompter's value for that
    // button.
    const prompts::Button result =
        prompter.message("First line.\rSecond line.\r\rLast.", c.type, c.buttons, c.defaultButton);
    EXPECT_EQ(result, c.expectedResult);
    EXPECT_EQ(shownText, "First line.\nSecond line.\n\nLast.");
    EXPECT_EQ(shownTitle, c.title);
    EXPECT_EQ(shownIcon, c.icon);
    // Both lists are sorted, so only the set of captions is checked, not the order the box lays
    // them out in.
    shownButtons.sort();
    QStringList expected = c.expectedButtons;
    expected.sort();
    EXPECT_EQ(shownButtons, expected);
    EXPECT_EQ(shownDefault, c.expectedDefault);
}

// Each case's name becomes the test's name, so names must be letters, digits or underscores only,
// as these four are.
INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxTest,
                         ::testing::Values(BoxCase{"ErrorOk",
                                                   prompts::MsgType::Error,
                                                   prompts::Ok,
                                                   prompts::Ok,
                                                   {"OK"},
                                                   "OK",
                                                   "OK",
                                                   prompts::Ok,
                                                   QMessageBox::Critical,
                                                   "Error"},
                                           BoxCase{"ConfirmationYesNo",
                                                   prompts::MsgType::Confirmation,
                                                   prompts::Yes | prompts::No,
                                                   prompts::No,
                                                   {"Yes", "No"},
                                                   "No",
                                                   "Yes",
                                                   prompts::Yes,
                                                   QMessageBox::Question,
                                                   "Confirmation"},
                                           BoxCase{"InformationYesNoCancel",
                                                   prompts::MsgType::Information,
                                                   prompts::Yes | prompts::No | prompts::Cancel,
                                                   prompts::Yes,
                                                   {"Yes", "No", "Cancel"},
                                                   "Yes",
                                                   "Cancel",
                                                   prompts::Cancel,
                                                   QMessageBox::Information,
                                                   "Information"},
                                           BoxCase{"WarningWithAll",
                                                   prompts::MsgType::Warning,
                                                   prompts::Yes | prompts::No | prompts::All,
                                                   prompts::All,
                                                   {"Yes", "No", "All"},
                                                   "All",
                                                   "All",
                                                   prompts::All,
                                                   QMessageBox::Warning,
                                                   "Warning"}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// The default here is Yes, yet Escape still answers No.
TEST(QtPrompterTest, EscapeOnAYesNoQuestionAnswersNo) {
    widgets::QtPrompter prompter;
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(prompter.message("Sure?", prompts::MsgType::Confirmation, prompts::Yes | prompts::No, prompts::Yes),
              prompts::No);
}

// The repeats of a key held down as a question comes up answer nothing; the
// next press does.
TEST(QtPrompterTest, AHeldKeyAnswersNoQuestion) {
    widgets::QtPrompter prompter;
    bool stillAsking = false;
    whenModal([&](QWidget* box) {
        // Flagged as repeats, and as X sends them: a release and a press of one time.
        quint64 time = 500;
        // 3 keys × flagged or not × release then press gives 12 events. Every press is a repeat
        // either by its flag or by sharing its release's time.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space})
            for (const bool flagged : {true, false})
                for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
                    // Space carries the text " ", as a real Space would, so a button that took it
                    // would be pressed.
                    QKeyEvent repeat(type, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "", flagged);
                    repeat.setTimestamp(type == QEvent::KeyRelease ? ++time : time);
                    // Sent where a real key goes, to the control with the keyboard, or to the box
                    // when none has it.
                    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : box, &repeat);
                }
        // Read before the last key: the box still being modal and shown proves that no repeat
        // answered it.
        stillAsking = QApplication::activeModalWidget() == box && box->isVisible();
        // A click of its own, not a repeat, so this Escape does answer, and the answer is No.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Escape);
    });
    EXPECT_EQ(prompter.message("Sure?", prompts::MsgType::Confirmation, prompts::Yes | prompts::No, prompts::Yes),
              prompts::No);
    EXPECT_TRUE(stillAsking);
}

TEST(QtPrompterTest, FileDialogsTakeTheSpecAndReturnTheChoiceOrNothing) {
    QTemporaryDir dir;
    // An empty file is planted so the dialog has a real file to select.
    QFile f(dir.filePath("one.gsvn2"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    widgets::QtPrompter prompter;
    prompts::FileDialogSpec dlg;
    dlg.title = "Open Database";
    dlg.folder = dir.path();
    dlg.filters = QStringList{"Databases (*.gsvn2)", "All Files (*)"};
    // An index into `filters`: 1 selects "All Files (*)", as checked below.
    dlg.selectedFilter = 1;

    QString title, filter, folder;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        folder = dialog->directory().absolutePath();
        dialog->selectFile(dir.filePath("one.gsvn2"));
        // Accepts the dialog as its OK button would, with the planted file chosen.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(prompter.openFile(dlg), std::optional<QString>(dir.filePath("one.gsvn2")));
    EXPECT_EQ(title, "Open Database");
    EXPECT_EQ(filter, "All Files (*)");
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());

    // A rejected dialog makes openFile return no file.
    whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(prompter.openFile(dlg), std::nullopt);

    // With no suffix in "new", the save dialog adds "gsvn2". The folder stays `dir`, so the result
    // is dir/new.gsvn2.
    dlg.fileName = "new";
    dlg.defaultSuffix = "gsvn2";
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(prompter.saveFile(dlg), std::optional<QString>(dir.filePath("new.gsvn2")));
}

TEST(QtPrompterTest, ShowModalRunsADialogAndReturnsItsResult) {
    widgets::QtPrompter prompter;
    QDialog dialog;
    // The timer is tied to the dialog. done(7) ends the dialog's modal run with 7, which showModal
    // must hand back, leaving the dialog hidden.
    QTimer::singleShot(10, &dialog, [&] {
        EXPECT_TRUE(dialog.isModal());
        dialog.done(7);
    });
    EXPECT_EQ(prompter.showModal(&dialog), 7);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(QtPrompterTest, ABoxStandsOverTheProgramsWindowAlsoWhenNoneIsActive) {
    widgets::QtPrompter prompter;
    QWidget owner;
    owner.setGeometry(250, 180, 420, 300);
    owner.show();
    // No window is active, so the prompter cannot take its parent from the active window.
    QApplication::setActiveWindow(nullptr);
    QWidget* parent = nullptr;
    QPoint centre;
    whenModal([&](QWidget* w) {
        parent = w->parentWidget();
        centre = w->frameGeometry().center();
        qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    prompter.message("Moved.", prompts::MsgType::Information, prompts::Ok, prompts::Ok);
    EXPECT_EQ(parent, &owner);
    // Centred over `owner` to within 4 pixels of Manhattan distance, leaving room for rounding in
    // the frame geometry.
    EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 4);
}

// A box or dialog that comes up while no window of ours is active (the window
// manager has not yet made the program's window active again after the last one
// closed) gives the keyboard back all the same: to the control that has it in the
// program's window, which asks to be made active.
TEST(QtPrompterTest, TheKeyboardComesBackAlsoWhenNoWindowWasActiveAsTheBoxCameUp) {
    widgets::QtPrompter prompter;
    // Both ways of asking run against a fresh KeyboardOwner each, so one cannot leave the keyboard
    // placed for the next.
    const struct {
        const char* name;
        std::function<void()> ask;
    } asks[] = {
        {"a message box",
         [&] {
             whenModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
             prompter.message("Import Complete.", prompts::MsgType::Information, prompts::Ok, prompts::Ok);
         }},
        {"a modal window",
         [&] {
             QDialog dialog;
             QTimer::singleShot(10, &dialog, [&] { dialog.done(1); });
             prompter.showModal(&dialog);
         }},
    };
    for (const auto& a : asks) {
        SCOPED_TRACE(a.name);
        testing_support::KeyboardOwner window;
        // Shows the window with the keyboard on its second box, then leaves no window active. The
        // case stops here if the window manager would not activate it first.
        ASSERT_TRUE(window.show(false));
        a.ask();
        // Waits until the keyboard is back on `keys`. The next line checks that it did not land on
        // `first`, the window's first control.
        EXPECT_TRUE(window.keyboardBack());
        EXPECT_NE(QApplication::focusWidget(), window.first);
    }
}

TEST(QtPrompterTest, FileDialogsOpenWideEnoughForTheirColumnsAndKeepTheSizeTheyWereGiven) {
    widgets::QtPrompter prompter;
    prompts::FileDialogSpec dlg;
    dlg.title = "Open Database";
    dlg.folder = QDir::tempPath();
    QSize first;
    whenModal([&](QWidget* w) {
        // The size the dialog opened at, before this handler resizes it to 720×430.
        first = w->size();
        w->resize(720, 430);
        qobject_cast<QDialog*>(w)->reject();
    });
    // Cancelling an open dialog gives no file.
    EXPECT_EQ(prompter.openFile(dlg), std::nullopt);
    EXPECT_GE(first.width(), 800);
    EXPECT_GE(first.height(), 500);

    QSize second;
    whenModal([&](QWidget* w) {
        second = w->size();
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(prompter.saveFile(dlg), std::nullopt);
    // The save dialog of the same prompter opens at the 720×430 the open dialog was left at.
    EXPECT_EQ(second, QSize(720, 430));
}

}  // namespace
