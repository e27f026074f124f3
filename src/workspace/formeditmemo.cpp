/*
 * Provides one window for long texts that serves two uses, chosen by ViewerMode before it is
 * shown: an editor whose OK or Cancel ends the modal run, and a read-only viewer with Copy and
 * Close. FormShow reads ViewerMode and MemoCaption to set the buttons, caption, read-only state
 * and wrapping. FormCreate and FormClose empty MemoCaption, so each use has to set its own.
 * EditMemoWindow hands out the shared frmEditMemo when there is one, and otherwise a new window
 * owned by the caller. Key presses in the text box pass through eventFilter, where Return or Enter
 * ends with OK and Escape ends with Cancel.
 */
#include "workspace/formeditmemo.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"

// EditMemoWindow reuses this window while it is non-null; the destructor sets it back to null when
// the window it points at is destroyed.
TfrmEditMemo* frmEditMemo = nullptr;

TfrmEditMemo::TfrmEditMemo(QWidget* parent)
    : TfrmBase(parent, QStringLiteral("frmEditMemo"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Edit Memo Field"));
    SetSingleBorder(617, 400);
    StatusBar1->HideUntilUsed();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TheMemo = new QPlainTextEdit(ClientArea);
    TheMemo->setObjectName(QStringLiteral("TheMemo"));
    // Routes the text box's key presses through eventFilter, so Return and Escape end the modal
    // run instead of reaching the text.
    TheMemo->installEventFilter(this);
    // Tab moves the keyboard on; the texts hold no tab characters.
    TheMemo->setTabChangesFocus(true);
    layout->addWidget(TheMemo, 1);

    pnlBottom = new QWidget(ClientArea);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(50);
    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setToolTip(QStringLiteral("Close Windows And Save The Changes"));
    btnCopy = new QPushButton(QStringLiteral("Copy"), pnlBottom);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    // Copy is the default button; OK and Cancel have auto-default turned off below, so giving them
    // focus does not take the default role from Copy.
    btnCopy->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Close Windows And Do Not Save The Changes"));
    btnCancel->setAutoDefault(false);
    btnOK->setAutoDefault(false);
    buttons->addWidget(btnOK);  // Copy stands where OK does; only one of them is shown
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnlBottom);

    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnCopyClick(); }); });
}

// When the shared window exists, Own stays empty and nothing is created; otherwise the new window
// belongs to Own and is destroyed when the caller's pointer goes out of scope.
TfrmEditMemo* EditMemoWindow(std::unique_ptr<TfrmEditMemo>& Own) {
    if (frmEditMemo) return frmEditMemo;
    Own.reset(CreateForm<TfrmEditMemo>(nullptr));
    return Own.get();
}

void ShowTextInViewer(const QString& Text) {
    std::unique_ptr<TfrmEditMemo> own;
    TfrmEditMemo* memo = EditMemoWindow(own);
    memo->ViewerMode = true;
    // Declared after own, so it is destroyed first: the text is cleared and edit mode restored
    // while the window still exists, also when showModal throws.
    TAtExit reset([memo] {
        memo->TheMemo->clear();
        memo->ViewerMode = false;
    });
    memo->TheMemo->setPlainText(Text);
    prompts::prompter().showModal(memo);
}

TfrmEditMemo::~TfrmEditMemo() {
    // A window made for a single use by EditMemoWindow leaves the shared pointer untouched.
    if (frmEditMemo == this) frmEditMemo = nullptr;
}

void TfrmEditMemo::FormCreate() {
    TfrmBase::FormCreate();
    MemoCaption.clear();
}

void TfrmEditMemo::FormShow() {
    TfrmBase::FormShow();
    btnCopy->setVisible(ViewerMode);
    btnOK->setVisible(!ViewerMode);
    if (ViewerMode) {
        // With no caption set for this use, the viewer is titled Messages.
        setWindowTitle(MemoCaption.isEmpty() ? QStringLiteral("Messages") : MemoCaption);
        btnCancel->setText(QStringLiteral("Close"));
        TheMemo->setReadOnly(true);
        // A report's long lines are wrapped at the window's width, not scrolled to.
        TheMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        TheMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        TheMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        setWindowTitle(MemoCaption.isEmpty() ? QStringLiteral("Edit Memo Field") : MemoCaption);
        btnCancel->setText(QStringLiteral("&Cancel"));
        TheMemo->setReadOnly(false);
        TheMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        TheMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        TheMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        TheMemo->setFocus();
    }
}

void TfrmEditMemo::FormClose(TCloseAction& Action) {
    TfrmBase::FormClose(Action);
    MemoCaption.clear();
}

void TfrmEditMemo::btnCopyClick() {
    TheMemo->selectAll();
    TheMemo->copy();
}

bool TfrmEditMemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TheMemo && event->type() == QEvent::KeyPress) {
        bool used = false;
        // When the key handler does not complete, the key is swallowed as well, so a failed Return
        // or Escape never reaches the text.
        const bool completed = prompts::guard([&] { used = TheMemoKeyDown(static_cast<QKeyEvent*>(event)); });
        if (used || !completed) return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

bool TfrmEditMemo::TheMemoKeyDown(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Also in viewer mode, where OK is not shown; never a line break.
            SetModalResult(mrOk);
            return true;
        case Qt::Key_Escape:
            SetModalResult(mrCancel);
            return true;
        default:
            return false;
    }
}
