#include "workspace/formmessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {
// Room in a title bar for the window's icon and its three buttons.
constexpr int kTitleBarControls = 200;
}  // namespace

TfrmMessage::TfrmMessage(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmMessage"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Message"));
    SetSingleBorder(607, 205);
    // Shown when an operation counts its records there.
    StatusBar1->HideUntilUsed();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(15, 10, 15, 10);
    lblMessage = new QLabel(ClientArea);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    // At its own size, so the window can be fitted around it.
    layout->addWidget(lblMessage, 1, Qt::AlignLeft | Qt::AlignVCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), ClientArea);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmMessage::FormCreate() {
    TfrmBase::FormCreate();
    SetDisplayCancel(false);
    cancelled_ = false;
}

void TfrmMessage::SetDisplayCancel(bool Value) {
    displayCancel_ = Value;
    btnCancel->setVisible(Value);
}

void TfrmMessage::SetMessage(const QString& Text) {
    lblMessage->setText(Text);
    lblMessage->adjustSize();
}

void TfrmMessage::FormShow() {
    TfrmBase::FormShow();
    if (!displayCancel_) {
        // Wide enough for the message, and for the caption beside the title bar's icon and buttons.
        const int caption = fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarControls;
        setFixedSize(std::max(lblMessage->sizeHint().width() + 30, caption), 160);
    }
}

void TfrmMessage::ShowDrawn() {
    show();
    // The window system maps a new window a moment later (a busy window manager takes
    // longer): wait for it, a second at most, so that the message is drawn before the work.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    repaint();
    QCoreApplication::processEvents();
}

void TfrmMessage::FormCloseQuery(bool& CanClose) {
    // The operation frees the window when it ends; the frame's Close button is Cancel.
    CanClose = false;
    if (displayCancel_ && btnCancel->isEnabled()) btnCancel->click();
}

void TfrmMessage::btnCancelClick() {
    cancelled_ = true;
}

bool TfrmMessage::FormKeyDown(QKeyEvent* event) {
    // Escape presses Cancel when it is shown; it never closes the window.
    if (event->key() != Qt::Key_Escape) return false;
    if (displayCancel_ && btnCancel->isEnabled()) btnCancel->click();
    return true;
}
