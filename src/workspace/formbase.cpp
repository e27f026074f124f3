#include "workspace/formbase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "database/regprefs.h"
#include "platform/os/os.h"
#include "platform/prompts/prompts.h"
#include "support/func.h"

// ---- TStatusBar

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    setFixedHeight(18);
}

void TStatusBar::AddPanel(int width) {
    // The panel before it keeps its width; the new last one takes the rest of the bar.
    if (!panels_.empty()) panels_.back()->setFixedWidth(panels_.back()->minimumWidth());
    auto* panel = new QLabel(this);
    panel->setMinimumWidth(width);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    addWidget(panel, 1);
    panels_.push_back(panel);
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    Panel(index)->setText(text);
    if (hiddenUntilUsed_ && !text.isEmpty()) {
        hiddenUntilUsed_ = false;
        show();
    }
}

void TStatusBar::HideUntilUsed() {
    hiddenUntilUsed_ = true;
    hide();
}

// ---- TfrmBase

namespace {

QString uniqueName(QObject* self, const QString& name) {
    QObject* parent = self->parent();
    if (!parent) return name;
    auto taken = [&](const QString& candidate) {
        for (QObject* sibling : parent->children())
            if (sibling != self && sibling->objectName() == candidate) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int i = 1;; ++i)
        if (!taken(name + QLatin1Char('_') + QString::number(i))) return name + QLatin1Char('_') + QString::number(i);
}

int stateCode(Qt::WindowStates states) {
    if (states & Qt::WindowFullScreen) return 3;
    if (states & Qt::WindowMaximized) return 2;
    if (states & Qt::WindowMinimized) return 1;
    return 0;
}

Qt::WindowStates statesFor(int code) {
    switch (code) {
        case 1:
            return Qt::WindowMinimized;
        case 2:
            return Qt::WindowMaximized;
        case 3:
            return Qt::WindowFullScreen;
        default:
            return Qt::WindowNoState;
    }
}

}  // namespace

TfrmBase::TfrmBase(QWidget* parent, const QString& name, TPosition position) : QDialog(parent), position_(position) {
    setObjectName(uniqueName(this, name));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Message boxes and dialogs without a window of ours take the application's.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(AppIcon());
    setWindowIcon(AppIcon());

    frameLayout_ = new QVBoxLayout(this);
    frameLayout_->setContentsMargins(0, 0, 0, 0);
    frameLayout_->setSpacing(0);

    TheMainMenu = new QMenuBar(this);
    TheMainMenu->setObjectName(QStringLiteral("TheMainMenu"));
    TheMainMenu->setNativeMenuBar(false);
    TheMainMenu->hide();
    frameLayout_->setMenuBar(TheMainMenu);

    ToolBarBase = new QToolBar(this);
    ToolBarBase->setObjectName(QStringLiteral("ToolBarBase"));
    ToolBarBase->setFixedHeight(34);
    ToolBarBase->setIconSize(QSize(32, 32));
    ToolBarBase->setToolButtonStyle(Qt::ToolButtonIconOnly);  // the hints name the commands
    ToolBarBase->setMovable(false);
    // Shown while a window has put something in it.
    ToolBarBase->hide();
    ToolBarBase->installEventFilter(this);
    frameLayout_->addWidget(ToolBarBase);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    frameLayout_->addWidget(ClientArea, 1);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    frameLayout_->addWidget(StatusBar1);

    widgets::watchKeyRepeats();
    // The keyboard gone elsewhere (a message box, a dialog, another window or a
    // pop-up) takes a waiting Escape with it: its release is not this window's.
    keyboardWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || (now != this && !isAncestorOf(now))) escapePending_ = false;
    });
}

TfrmBase::~TfrmBase() {
    // The widget's own teardown moves the keyboard: by then this is no window of ours.
    disconnect(keyboardWatch_);
    DoDestroy();
}

namespace {

struct IconEntry {
    int index;
    const char* themeName;  // a standard name of the desktop's icon themes, or null
    const char* file;       // our own drawing, in the icons of the resources
};

const IconEntry kIcons[] = {
    {iiExit, "application-exit", "exit"},
    {iiGlossaryIndex, nullptr, "glossaryindex"},
    {iiExpressions, nullptr, "expressions"},
    {iiMultiGlossarySearch, nullptr, "multiglossarysearch"},
    {iiPreferences, "preferences-system", "preferences"},
    {iiImportText, nullptr, "importtext"},
    {iiImportExcel, nullptr, "importexcel"},
    {iiExportText, nullptr, "exporttext"},
    {iiExportExcel, nullptr, "exportexcel"},
    {iiExportWord, nullptr, "exportword"},
    {iiFind, "edit-find", "find"},
    {iiFindAgain, nullptr, "findagain"},
    {iiRefresh, "view-refresh", "refresh"},
    {iiRowTaller, nullptr, "rowtaller"},
    {iiColumnNarrower, nullptr, "columnnarrower"},
    {iiColumnWider, nullptr, "columnwider"},
    {iiRowLower, nullptr, "rowlower"},
    {iiCloseWindow, "window-close", "closewindow"},
    {iiResort, "view-sort-ascending", "resort"},
    {iiPrint, "document-print", "print"},
    {iiCopyGlossary, "edit-copy", "copyglossary"},
    {iiCutGlossary, "edit-cut", "cutglossary"},
    {iiPasteGlossary, "edit-paste", "pasteglossary"},
};

}  // namespace

QIcon TfrmBase::ImageListIcon(int index) {
    for (const IconEntry& e : kIcons) {
        if (e.index != index) continue;
        const QIcon own(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(e.file)));
        return e.themeName ? QIcon::fromTheme(QLatin1String(e.themeName), own) : own;
    }
    return {};
}

QIcon TfrmBase::AppIcon() {
    return QIcon(QStringLiteral(":/glossavan.svg"));
}

void TfrmBase::DoCreate() {
    if (created_) return;
    created_ = true;
    FormCreate();
}

void TfrmBase::DoDestroy() noexcept {
    if (destroyed_ || !created_) return;
    destroyed_ = true;
    prompts::guard([this] { FormDestroy(); });
}

void TfrmBase::FormCreate() {
    StatusBar1->AddPanel(100);
    StatusBar1->AddPanel(100);
    if (position_ == TPosition::poDefault) RestoreGeometry();
    helpContext_ = GetHelpContextForForm(GetOriginalFormName(objectName()));
    busy_ = false;
}

void TfrmBase::FormDestroy() {
    if (position_ == TPosition::poDefault) SaveGeometry();
}

void TfrmBase::FormShow() {}

void TfrmBase::FormCloseQuery(bool& CanClose) {
    CanClose = !busy_;
}

void TfrmBase::FormClose(TCloseAction&) {}

bool TfrmBase::FormKeyDown(QKeyEvent*) {
    return false;
}

bool TfrmBase::FormKeyUp(QKeyEvent*) {
    return false;
}

void TfrmBase::RestoreGeometry() {
    TFormInformation info;
    info.Top = y();
    info.Left = x();
    info.Height = height();
    info.Width = width();
    info.WindowState = stateCode(windowState());
    // A damaged stored value must not keep the window from being built: report
    // it and keep the window's own geometry.
    TFormInformation read = info;
    if (!prompts::guard([&] { REG_ReadFormInformation(GetOriginalFormName(objectName()), read); })) return;
    resize(read.Width, read.Height);
    // Nothing stored: the window system places the window.
    if (read.Left != info.Left || read.Top != info.Top) {
        move(read.Left, read.Top);
        KeepInsideScreens();
    }
    setWindowState(statesFor(read.WindowState));
}

void TfrmBase::KeepInsideScreens() {
    // A place stored on a screen that is gone (or with a larger layout) is pulled
    // back onto the nearest screen there is now, fitted inside it.
    const QRect wanted(pos(), size());
    const QScreen* nearest = nullptr;
    qint64 best = -1;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect area = s->availableGeometry();
        const QRect common = area.intersected(wanted);
        const QPoint gap = area.center() - wanted.center();
        // Most area in common first; when it misses them all, the nearest.
        const qint64 score = common.isEmpty() ? -1 - gap.manhattanLength() : qint64(common.width()) * common.height();
        if (!nearest || score > best) {
            nearest = s;
            best = score;
        }
    }
    if (!nearest) return;
    const QRect area = nearest->availableGeometry();
    if (area.contains(wanted)) return;
    const QSize fitted = size().boundedTo(area.size());
    resize(fitted);
    const int left = std::clamp(wanted.left(), area.left(), area.right() + 1 - fitted.width());
    const int top = std::clamp(wanted.top(), area.top(), area.bottom() + 1 - fitted.height());
    move(left, top);
}

void TfrmBase::SaveGeometry() {
    TFormInformation info;
    const QRect frame = geometry();
    info.Top = isWindow() ? pos().y() : frame.y();
    info.Left = isWindow() ? pos().x() : frame.x();
    info.Height = frame.height();
    info.Width = frame.width();
    info.WindowState = stateCode(windowState());
    if (info.WindowState == 2 || info.WindowState == 3) {
        // Keep the size the window comes back to.
        const QRect normal = normalGeometry();
        if (normal.isValid()) {
            info.Top = normal.y();
            info.Left = normal.x();
            info.Height = normal.height();
            info.Width = normal.width();
        }
    }
    REG_WriteFormInformation(GetOriginalFormName(objectName()), info);
}

void TfrmBase::ToggleControlsEnabled(bool Enable) {
    busy_ = !Enable;
    ToolBarBase->setEnabled(Enable);
}

void TfrmBase::SetKeyPreview(bool on) {
    keyPreview_ = on;
    if (on) widgets::installKeyPreview();
}

bool TfrmBase::previewKey(QKeyEvent* event) {
    return HandleKey(event);
}

bool TfrmBase::HandleKey(QKeyEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    const bool escape = event->key() == Qt::Key_Escape;
    // One held Escape does at most one thing: its repeats close, stop and cancel nothing.
    if (escape && widgets::isKeyRepeat(event)) return true;
    // A release acts only where its press was received, unused, with nothing over the window.
    if (escape && !press && !(std::exchange(escapePending_, false) && KeyboardIsOurs())) return true;
    if (escape && press) escapePending_ = false;
    bool used = false;
    const bool completed = prompts::guard([&] { used = press ? FormKeyDown(event) : FormKeyUp(event); });
    used = used || !completed;
    if (!escape) return used;
    if (press) {
        // The controls it goes on to may still use it (EscapeUsed).
        escapePending_ = !used && KeyboardIsOurs();
        return used;
    }
    if (!used && closeOnEscapeRelease_) close();
    return true;
}

bool TfrmBase::KeyboardIsOurs() const {
    if (QApplication::activePopupWidget()) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == window();
}

void TfrmBase::SetSingleBorder(int width, int height) {
    setFixedSize(width, height);
    // A frame that is asked for no button at all is given every one by the window
    // system; naming Close leaves out minimise and maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void TfrmBase::SetModalResult(int result) {
    done(result);
}

bool TfrmBase::CanCloseNow() {
    bool canClose = true;
    if (!prompts::guard([&] { FormCloseQuery(canClose); })) return false;
    return canClose;
}

void TfrmBase::done(int result) {
    if (!CanCloseNow()) return;
    TCloseAction action = TCloseAction::caHide;
    if (!prompts::guard([&] { FormClose(action); })) return;
    if (action == TCloseAction::caNone) return;
    QDialog::done(result);
    if (action == TCloseAction::caFree) deleteLater();
}

void TfrmBase::closeEvent(QCloseEvent* event) {
    if (!CanCloseNow()) {
        event->ignore();
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    if (!prompts::guard([&] { FormClose(action); }) || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    setResult(mrCancel);
    event->accept();
    if (action == TCloseAction::caFree) deleteLater();
}

void TfrmBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    prompts::guard([this] { FormShow(); });
    // After FormShow, which may fit the window to its contents.
    if (position_ == TPosition::poScreenCenter && isWindow()) CentreOnScreen();
}

void TfrmBase::CentreOnScreen() {
    // The middle of the screen, not of the owner (a dialog with a parent would stand over it).
    const QScreen* where = screen();
    if (!where) return;
    QRect frame = frameGeometry();
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
}

void TfrmBase::keyPressEvent(QKeyEvent* event) {
    if (MoveOnByCtrlTab(event) || MenuByShiftF10(event)) return;
    if (!(keyPreview_ && widgets::wasPreviewedBy(event, this)) && HandleKey(event)) {
        event->accept();
        return;
    }
    // Escape closes the window when it is released, not as a dialog's press.
    if (closeOnEscapeRelease_ && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // A docked window is no dialog: Escape and Return are not its to take.
    if (isWindow())
        QDialog::keyPressEvent(event);
    else
        QWidget::keyPressEvent(event);
}

bool TfrmBase::MoveOnByCtrlTab(QKeyEvent* event) {
    // A Ctrl+Tab that no control used (a list, a text box) moves the keyboard on as
    // Tab does; it never switches the main window's tabs.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((mods != Qt::ControlModifier && mods != (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab))
        return false;
    focusNextPrevChild(event->key() == Qt::Key_Tab && mods == Qt::ControlModifier);
    event->accept();
    return true;
}

bool TfrmBase::MenuByShiftF10(QKeyEvent* event) {
    // What the desktop does for the Menu key: the control with the keyboard opens its
    // pop-up menu at its cursor. Controls with a menu of their own take the key first.
    if (event->key() != Qt::Key_F10 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier) return false;
    event->accept();
    QWidget* keys = QApplication::focusWidget();
    if (!keys || (keys != this && !isAncestorOf(keys)) || QApplication::activePopupWidget()) return true;
    const QPoint at = keys->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, keys->mapToGlobal(at), event->modifiers());
    QApplication::sendEvent(keys, &menu);
    return true;
}

bool TfrmBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ToolBarBase && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved))
        ToolBarBase->setVisible(!ToolBarBase->actions().isEmpty());
    return QDialog::eventFilter(watched, event);
}

void TfrmBase::keyReleaseEvent(QKeyEvent* event) {
    if (!(keyPreview_ && widgets::wasPreviewedBy(event, this)) && HandleKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void OpenOrReport(const QUrl& url, const QString& problem) {
    auto report = [problem](const QString& reason) {
        prompts::ShowError(reason.isEmpty() ? problem : problem + QLatin1Char('\r') + reason);
    };
    const os::OpenResult result =
        os::openUrl(url, [report](const QString& reason) { prompts::guard([&] { report(reason); }); });
    if (!result) report(result.Reason);
}
