/*
 * Builds and shows a modal window that sends a message to support, with a type, the sender's
 * address, a body, optional details of the open database and an optional attachment. Ok checks the
 * inputs, saves the sender address, composes the body and calls SendToSupport. During the send, a
 * TLongOperation pumps the window through the send callback. Sending and CancelRequested are
 * shared by Ok, Cancel, Escape and the frame's Close button, so all three ways of cancelling stop
 * a send instead of closing the window.
 */
#include "exchange/formsendemail.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>

#include "database/dbroutines.h"
#include "database/global.h"
#include "database/regprefs.h"
#include "database/tglostable.h"
#include "exchange/qelsendmail.h"
#include "exchange/services.h"
#include "platform/prompts/prompts.h"
#include "platform/sql/dataset.h"
#include "support/qelfunc.h"
#include "support/qelinfo.h"
#include "workspace/atexit.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"

namespace {
// Every line of the composed body ends with a carriage return only.
const QString CR = QStringLiteral("\r");
}

TfrmSendEmail::TfrmSendEmail(QWidget* parent)
    : TfrmBase(parent, QStringLiteral("frmSendEmail"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Send Email"));
    SetSingleBorder(493, 442);
    ToolBarBase->hide();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(12, 10, 12, 8);
    auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, ClientArea);
        l->setBuddy(buddy);
        return l;
    };

    cmbTypeOfEmail = new QComboBox(ClientArea);
    cmbTypeOfEmail->setObjectName(QStringLiteral("cmbTypeOfEmail"));
    // Editable, so the user may type a type of their own. Its text forms part of the subject.
    cmbTypeOfEmail->setEditable(true);
    cmbTypeOfEmail->addItems({QStringLiteral("Comment"), QStringLiteral("Request"), QStringLiteral("Help")});
    edtFromEmailAddress = new QLineEdit(ClientArea);
    edtFromEmailAddress->setObjectName(QStringLiteral("edtFromEmailAddress"));
    auto* top = new QGridLayout;
    top->addWidget(label(QStringLiteral("&Type Of Email:"), cmbTypeOfEmail), 0, 0);
    top->addWidget(label(QStringLiteral("&Your Email Address:"), edtFromEmailAddress), 0, 1);
    top->addWidget(cmbTypeOfEmail, 1, 0);
    top->addWidget(edtFromEmailAddress, 1, 1);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    memoEmailBody = new QPlainTextEdit(ClientArea);
    memoEmailBody->setObjectName(QStringLiteral("memoEmailBody"));
    memoEmailBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoEmailBody->setTabChangesFocus(true);
    layout->addWidget(label(QStringLiteral("Email &Message:"), memoEmailBody));
    layout->addWidget(memoEmailBody, 1);

    chbSendDatabaseDetails = new QCheckBox(QStringLiteral("Send Opened &Database Details"), ClientArea);
    chbSendDatabaseDetails->setObjectName(QStringLiteral("chbSendDatabaseDetails"));
    layout->addWidget(chbSendDatabaseDetails);

    auto* attach = new QHBoxLayout;
    attach->addWidget(new QLabel(QStringLiteral("Attach File:"), ClientArea));
    btnAttachFile = new QToolButton(ClientArea);
    btnAttachFile->setObjectName(QStringLiteral("btnAttachFile"));
    btnAttachFile->setText(QStringLiteral("..."));
    btnAttachFile->setToolTip(QStringLiteral("Choose A File To Attach"));
    attach->addWidget(btnAttachFile);
    lblFileToAttach = new QLabel(ClientArea);
    lblFileToAttach->setObjectName(QStringLiteral("lblFileToAttach"));
    lblFileToAttach->setWordWrap(true);
    lblFileToAttach->setTextInteractionFlags(Qt::TextSelectableByMouse);
    attach->addWidget(lblFileToAttach, 1);
    layout->addLayout(attach);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), ClientArea);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Send Email"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), ClientArea);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel Email Send"));
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnAttachFile, &QToolButton::clicked, this, [this] { prompts::guard([this] { btnAttachFileClick(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmSendEmail::FormCreate() {
    TfrmBase::FormCreate();
    lblFileToAttach->clear();
    // Prefilled with the address saved by the last Ok.
    edtFromEmailAddress->setText(REG_ReadFromEmail());
    cmbTypeOfEmail->setCurrentIndex(0);
}

bool TfrmSendEmail::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    // Escape behaves exactly like Cancel, so during a send it only requests cancellation.
    btnCancelClick();
    return true;
}

void TfrmSendEmail::FormCloseQuery(bool& CanClose) {
    // The frame's Close button stops a sending, as Cancel does.
    if (!Sending) return TfrmBase::FormCloseQuery(CanClose);
    // Closing is refused while sending. The cancelled send then throws SilentAbort, which skips
    // SetModalResult in btnOkClick, so the window stays open.
    CanClose = false;
    btnCancelClick();
}

void TfrmSendEmail::btnCancelClick() {
    if (Sending)
        CancelRequested = true;
    else
        SetModalResult(mrCancel);
}

void TfrmSendEmail::ToggleControlsEnabled(bool Enable) {
    TfrmBase::ToggleControlsEnabled(Enable);
    // Cancel stays: it stops a sending.
    for (QWidget* w : std::initializer_list<QWidget*>{cmbTypeOfEmail, edtFromEmailAddress, memoEmailBody,
                                                      chbSendDatabaseDetails, btnAttachFile, btnOk})
        w->setEnabled(Enable);
}

void TfrmSendEmail::btnAttachFileClick() {
    // Cancelling the dialog leaves no attachment, even one chosen before.
    lblFileToAttach->clear();
    prompts::FileDialogSpec dlg;
    dlg.title = QStringLiteral("Attach File");
    dlg.filters = {QStringLiteral("All Files (*)")};
    if (const std::optional<QString> chosen = prompts::prompter().openFile(dlg)) lblFileToAttach->setText(*chosen);
}

void TfrmSendEmail::CheckInputs() {
    CheckSenderAddress(edtFromEmailAddress);
    // A body of only blanks or newlines counts as empty. Focus moves first, so the user lands in
    // the field that needs filling.
    if (memoEmailBody->toPlainText().trimmed().isEmpty()) {
        memoEmailBody->setFocus();
        prompts::Refuse(QStringLiteral("Email Message Must Be Populated."));
    }
}

void TfrmSendEmail::AppendDatabaseDetails(QString& Body) {
    Body += QStringLiteral("Database Information:") + CR;
    Body += QStringLiteral("  Name = ") + g_PathAndDB + CR;
    QLocale locale;
    // Example: a database of 1234.5 MB is shown as "1234.50 MB", with two decimals, no group
    // separator and the decimal sign of the current locale.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    Body += QStringLiteral("  Size = ") +
            locale.toString(TfrmMain::DatabaseSizeInMB(QelFileSize(g_PathAndDB)), 'f', 2) + QStringLiteral(" MB") + CR;
    TGlosTable glossaries;
    glossaries.SelectAll();
    sql::Dataset& rows = *glossaries.DataSet;
    // The count comes from recordCount, before the loop adds one line per glossary in the form
    // "'Name' = N Records".
    Body += QStringLiteral("  Number Of Glossaries = ") + QString::number(rows.recordCount()) + CR;
    Body += QStringLiteral("  Glossary Listing:") + CR;
    for (rows.first(); !rows.eof(); rows.next())
        Body += QStringLiteral("    '") + rows.fieldByName(QStringLiteral("cGlosName")).asString() +
                QStringLiteral("' = ") +
                QString::number(CountExpressions(rows.fieldByName(QStringLiteral("iGlosNum")).asInteger())) +
                QStringLiteral(" Records") + CR;
}

QString TfrmSendEmail::ComposeBody() {
    QString body = memoEmailBody->toPlainText() + CR + CR;
    // A line of 33 dashes separates the user's message from the information the program adds.
    body += QString(33, QLatin1Char('-')) + CR + CR;
    body += QStringLiteral("glossavan Information:") + CR;
    body += QStringLiteral("  Version = ") + AppInfo.Version + CR;
    body += QStringLiteral("  Application Path = ") + AppInfo.AppPath + CR + CR;
    body += QStringLiteral("System Information:") + CR;
    body += QStringLiteral("  Computer Name = ") + SysInfo.HostName + CR;
    body += QStringLiteral("  User Name = ") + SysInfo.UserName + CR;
    // Database details are added only when the box is checked and a database is open. Lines
    // appended before a failure stay in the body, because Body is passed by reference.
    if (chbSendDatabaseDetails->isChecked() && !g_PathAndDB.isEmpty()) {
        try {
            AppendDatabaseDetails(body);
        } catch (...) {
            // The mail goes with what was built.
            prompts::ShowError(QStringLiteral("Problem Attaching Database Details.") + CR + CR +
                               prompts::describeCurrentException());
        }
    }
    return body;
}

void TfrmSendEmail::btnOkClick() {
    // A second Ok during a send does nothing.
    if (Sending) return;
    CheckInputs();
    const TServices services = RequireServices();
    // The address is saved before sending, so it is kept even if the send fails or is cancelled.
    REG_WriteFromEmail(edtFromEmailAddress->text());
    try {
        // The window is drawn and answers Cancel while the relay is awaited.
        Sending = true;
        CancelRequested = false;
        ToggleControlsEnabled(false);
        // When the try block is left by any path, the idle object restores the controls, the
        // Sending flag and the status text.
        TAtExit idle([this] {
            Sending = false;
            ToggleControlsEnabled(true);
            StatusBar1->SetPanelText(1, QString());
        });
        TLongOperation::Options options;
        // Progress is shown as the status bar text below rather than in a separate progress
        // window.
        options.showProgress = false;
        TLongOperation operation(options);
        StatusBar1->SetPanelText(1, QStringLiteral("Sending Email ..."));
        // Pumps once so "Sending Email ..." is drawn before the body is composed and the send
        // starts.
        operation.PumpNow();
        SendToSupport(services, edtFromEmailAddress->text(),
                      QStringLiteral("glossavan ") + cmbTypeOfEmail->currentText(), ComposeBody(),
                      lblFileToAttach->text(), [this, &operation] {
                          // Each callback from the send redraws the window and delivers clicks. A
                          // Cancel given meanwhile ends the send by throwing SilentAbort.
                          operation.Pump();
                          if (CancelRequested) throw prompts::SilentAbort();
                      });
    } catch (const prompts::SilentAbort&) {
        // A cancelled send passes on silently, without the failure message and without closing the
        // window.
        throw;
    } catch (...) {
        // Any other failure is reported with its description. Only a completed send reaches
        // SetModalResult below.
        prompts::Refuse(QStringLiteral("Email Send Failed.") + CR + CR + prompts::describeCurrentException());
    }
    SetModalResult(mrOk);
}

void miHelpSendEmailClick(QWidget* owner) {
    // Called before the window is created.
    RequireServices();
    // Owned here, so the window is freed when the modal showing returns.
    std::unique_ptr<TfrmSendEmail> form(CreateForm<TfrmSendEmail>(owner));
    prompts::prompter().showModal(form.get());
}
