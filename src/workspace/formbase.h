#pragma once
// The frame of every window of the program: tool bar, status bar with two
// panels, the shared icons, an (empty) main menu, saved geometry for windows at
// the default position, the help context, and the busy state that refuses
// closing while a long operation runs. A window is a QDialog so it can be shown
// modally through the prompt seam, or be docked as a tab page.
//
// Windows are made with CreateForm<T>(...): it runs FormCreate once the whole
// window is built and FormDestroy before any part of it is torn down.

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <utility>
#include <vector>

#include "platform/widgets/keypreview.h"

class QVBoxLayout;

// Modal results.
constexpr int mrNone = -1;
constexpr int mrOk = QDialog::Accepted;
constexpr int mrCancel = QDialog::Rejected;

// poDefault: placed by the window system, geometry restored and saved;
// poScreenCenter: in the middle of the screen each time it shows.
enum class TPosition { poDefault, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree };

// Places in the shared icon list. The grid windows' commands have theirs (17 to
// 23, 26, 29, 33 to 36); the main window's tool bar takes 0 to 9. Others are empty.
enum TImageIndex : int {
    iiExit = 0,
    iiGlossaryIndex = 1,
    iiExpressions = 2,
    iiMultiGlossarySearch = 3,
    iiPreferences = 4,
    iiImportText = 5,
    iiImportExcel = 6,
    iiExportText = 7,
    iiExportExcel = 8,
    iiExportWord = 9,
    iiFind = 17,
    iiFindAgain = 18,
    iiRowTaller = 20,
    iiColumnNarrower = 21,
    iiColumnWider = 22,
    iiRowLower = 23,
    iiRefresh = 19,
    iiCloseWindow = 26,
    iiResort = 29,
    iiPrint = 33,
    iiCopyGlossary = 34,
    iiCutGlossary = 35,
    iiPasteGlossary = 36,
};

// A status bar of text panels of fixed width; the last one stretches to the
// bar's end, so a long text there reads whole.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent);
    void AddPanel(int width);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QLabel* Panel(int index) const { return panels_.at(static_cast<size_t>(index)); }
    QString PanelText(int index) const { return Panel(index)->text(); }
    // Shows the bar once a text is put in it when it was hidden as unused.
    void SetPanelText(int index, const QString& text);
    // Hidden until SetPanelText puts a text in a panel.
    void HideUntilUsed();

private:
    std::vector<QLabel*> panels_;
    bool hiddenUntilUsed_ = false;
};

class TfrmBase : public QDialog, public widgets::KeyPreviewer {
    Q_OBJECT
public:
    ~TfrmBase() override;

    // Shared icons by index, in the four sizes of the tool bars and menus: the
    // desktop theme's icon of the standard name where one fits, else our own.
    static QIcon ImageListIcon(int index);
    // The program's icon.
    static QIcon AppIcon();

    TPosition Position() const { return position_; }
    bool Busy() const { return busy_; }
    int HelpContext() const { return helpContext_; }

    // Enables or disables the window's controls for a long operation; Busy is
    // the opposite of Enable. Descendants add their own controls and call this.
    virtual void ToggleControlsEnabled(bool Enable);

    // Key preview: FormKeyDown/FormKeyUp run before the focused control.
    void SetKeyPreview(bool on);
    bool KeyPreview() const { return keyPreview_; }

    // Closes a modal showing with `result` (after the close query).
    void SetModalResult(int result);

    // Escape closes the window when it is released, and only then. One rule holds
    // for Escape in every window: a release acts (FormKeyUp, then this close) only
    // when the window received its press itself, left unused by its key handlers and
    // controls, while no pop-up, menu, dialog or message box had the keyboard; a held
    // Escape's repeats do nothing at all. The close asks what the window asks before
    // closing, as every other way of closing it does.
    void SetCloseOnEscapeRelease(bool on) { closeOnEscapeRelease_ = on; }

    // Components.
    QMenuBar* TheMainMenu = nullptr;  // hidden until a window fills it
    QToolBar* ToolBarBase = nullptr;
    QWidget* ClientArea = nullptr;  // between tool bar and status bar; descendants lay out here
    TStatusBar* StatusBar1 = nullptr;

    // widgets::KeyPreviewer
    bool keyPreviewEnabled() const override { return keyPreview_; }
    bool previewKey(QKeyEvent* event) override;

    // Runs FormCreate (creation factory); public only for the factory.
    void DoCreate();
    void DoDestroy() noexcept;

protected:
    // `name` is the window's name; another window of the same name under the
    // same parent gets "_1", "_2"... appended (the shared name is the part before "_").
    TfrmBase(QWidget* parent, const QString& name, TPosition position = TPosition::poDefault);

    virtual void FormCreate();
    virtual void FormDestroy();
    virtual void FormShow();
    virtual void FormCloseQuery(bool& CanClose);
    virtual void FormClose(TCloseAction& Action);
    // Key handlers; true when the key was used (it goes no further).
    virtual bool FormKeyDown(QKeyEvent* event);
    // Escape comes here only as the release of a press this window received and left unused.
    virtual bool FormKeyUp(QKeyEvent* event);
    // A control used the Escape being pressed (it cancelled an edit): its release does nothing.
    void EscapeUsed() { escapePending_ = false; }

    // Fixed size; of the title-bar buttons only Close, which the window may refuse.
    // No minimise or maximise: a dialog is not put away apart from its owner.
    void SetSingleBorder(int width, int height);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void done(int result) override;

private:
    bool CanCloseNow();
    // Runs FormKeyDown or FormKeyUp and the Escape rule; true when the key was used.
    bool HandleKey(QKeyEvent* event);
    // No pop-up, menu or modal window other than this window's own has the keyboard.
    bool KeyboardIsOurs() const;
    // Ctrl+Tab and Ctrl+Shift+Tab that reach the window unused; true when moved.
    bool MoveOnByCtrlTab(QKeyEvent* event);
    // Shift+F10 that reaches the window unused opens the pop-up menu of the control
    // with the keyboard; true when it was the key.
    bool MenuByShiftF10(QKeyEvent* event);
    void CentreOnScreen();
    void KeepInsideScreens();
    void RestoreGeometry();
    void SaveGeometry();

    TPosition position_;
    bool busy_ = false;
    bool keyPreview_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    bool closeOnEscapeRelease_ = false;
    bool escapePending_ = false;  // an Escape press this window received waits for its release
    QMetaObject::Connection keyboardWatch_;  // clears escapePending_ when the keyboard leaves the window
    int helpContext_ = 0;
    QVBoxLayout* frameLayout_ = nullptr;
};

// Hands a document or URL to the desktop's program for it. When that fails, at
// once or when the program reports it, an error box shows `problem` (which names
// the file or address) and the reason.
void OpenOrReport(const QUrl& url, const QString& problem);

// Holds a window of class T so that FormDestroy runs while all of T is still there.
template <class T>
class TFormHolder final : public T {
public:
    template <class... A>
    explicit TFormHolder(A&&... args) : T(std::forward<A>(args)...) {}
    ~TFormHolder() override { this->DoDestroy(); }
};

// Makes a window of class T (owned by its Qt parent, or by the caller when it has none) and runs its FormCreate.
template <class T, class... A>
T* CreateForm(A&&... args) {
    T* form = new TFormHolder<T>(std::forward<A>(args)...);
    try {
        form->DoCreate();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}
