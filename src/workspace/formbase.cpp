#include "workspace/formbase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "database/regprefs.h"
#include "platform/prompts/prompts.h"
#include "support/func.h"

// ---- TStatusBar

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    setFixedHeight(18);
}

void TStatusBar::AddPanel(int width) {
    auto* panel = new QLabel(this);
    panel->setFixedWidth(width);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    addWidget(panel);
    panels_.push_back(panel);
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
    ToolBarBase->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBarBase->setMovable(false);
    frameLayout_->addWidget(ToolBarBase);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    frameLayout_->addWidget(ClientArea, 1);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    frameLayout_->addWidget(StatusBar1);
}

TfrmBase::~TfrmBase() {
    DoDestroy();
}

QIcon TfrmBase::ImageListIcon(int index) {
    // The shared icon list, mapped onto the style's standard icons.
    static const QStyle::StandardPixmap kIcons[] = {
        QStyle::SP_FileIcon,
        QStyle::SP_DirOpenIcon,
        QStyle::SP_DialogSaveButton,
        QStyle::SP_DialogCloseButton,
        QStyle::SP_DialogOkButton,
        QStyle::SP_DialogCancelButton,
        QStyle::SP_DialogHelpButton,
        QStyle::SP_DialogApplyButton,
        QStyle::SP_DialogResetButton,
        QStyle::SP_DialogDiscardButton,
        QStyle::SP_ArrowUp,
        QStyle::SP_ArrowDown,
        QStyle::SP_ArrowLeft,
        QStyle::SP_ArrowRight,
        QStyle::SP_BrowserReload,
        QStyle::SP_BrowserStop,
        QStyle::SP_FileDialogContentsView,
        QStyle::SP_FileDialogDetailedView,
        QStyle::SP_FileDialogListView,
        QStyle::SP_FileDialogNewFolder,
        QStyle::SP_ToolBarHorizontalExtensionButton,
        QStyle::SP_ToolBarVerticalExtensionButton,
        QStyle::SP_TitleBarMaxButton,
        QStyle::SP_TitleBarMinButton,
        QStyle::SP_TrashIcon,
        QStyle::SP_ComputerIcon,
        QStyle::SP_DialogCloseButton,
        QStyle::SP_DriveHDIcon,
        QStyle::SP_MessageBoxInformation,
        QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxQuestion,
        QStyle::SP_DesktopIcon,
        QStyle::SP_FileDialogInfoView,
        QStyle::SP_MediaPlay,
        QStyle::SP_MediaStop,
    };
    if (index < 0 || index >= static_cast<int>(std::size(kIcons))) return {};
    return QApplication::style()->standardIcon(kIcons[index]);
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
    if (read.Left != info.Left || read.Top != info.Top) move(read.Left, read.Top);
    setWindowState(statesFor(read.WindowState));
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
    bool used = false;
    const bool completed =
        prompts::guard([&] { used = event->type() == QEvent::KeyRelease ? FormKeyUp(event) : FormKeyDown(event); });
    return used || !completed;
}

void TfrmBase::SetSingleBorder(int width, int height) {
    setFixedSize(width, height);
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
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
    if (!(keyPreview_ && widgets::wasPreviewedBy(event, this))) {
        bool used = false;
        const bool completed = prompts::guard([&] { used = FormKeyDown(event); });
        if (used || !completed) {
            event->accept();
            return;
        }
    }
    // A docked window is no dialog: Escape and Return are not its to take.
    if (isWindow())
        QDialog::keyPressEvent(event);
    else
        QWidget::keyPressEvent(event);
}

void TfrmBase::keyReleaseEvent(QKeyEvent* event) {
    if (!(keyPreview_ && widgets::wasPreviewedBy(event, this))) {
        bool used = false;
        const bool completed = prompts::guard([&] { used = FormKeyUp(event); });
        if (used || !completed) {
            event->accept();
            return;
        }
    }
    QDialog::keyReleaseEvent(event);
}
