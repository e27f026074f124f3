/*
 * Builds and runs the window that zips the open database, stores the archive on the upload FTP
 * server and mails a notification to support. miHelpUploadDatabaseClick closes the database, sets
 * DatabasePath and shows the window modally. Start runs btnStartClick, which checks the inputs,
 * disables the controls and runs DoFTPWork: zip, log in, store with progress, then mail. A
 * disabled Start button is what IsUploading reads, so Close and Escape are refused for as long as
 * the work runs. FormDestroy deletes the temporary archive.
 */
#include "exchange/formuploaddatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "database/global.h"
#include "database/regprefs.h"
#include "exchange/qelsendmail.h"
#include "exchange/services.h"
#include "exchange/transferwindow.h"
#include "platform/archive/zipwriter.h"
#include "platform/net/ftpsession.h"
#include "platform/prompts/prompts.h"
#include "support/dateclock.h"
#include "support/qelfunc.h"
#include "support/qelinfo.h"
#include "workspace/atexit.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"

namespace {
// Line break used in the notification body and in the messages shown.
const QString CR = QStringLiteral("\r");
}

TfrmUploadDatabase::TfrmUploadDatabase(QWidget* parent)
    : TfrmBase(parent, QStringLiteral("frmUploadDatabase"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Upload Database"));
    SetSingleBorder(460, 380);
    SetKeyPreview(true);
    // Gives the column layout that the remaining controls are added to, top to bottom.
    QVBoxLayout* layout = BuildTransferWindow(*this, lblStatus, lblProgress);

    edtFromEmailAddress = new QLineEdit(ClientArea);
    edtFromEmailAddress->setObjectName(QStringLiteral("edtFromEmailAddress"));
    auto* label3 = new QLabel(QStringLiteral("&Your Email Address:"), ClientArea);
    label3->setBuddy(edtFromEmailAddress);
    layout->addWidget(label3);
    layout->addWidget(edtFromEmailAddress);
    memoEmailBody = new QPlainTextEdit(ClientArea);
    memoEmailBody->setObjectName(QStringLiteral("memoEmailBody"));
    memoEmailBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoEmailBody->setTabChangesFocus(true);
    auto* label2 = new QLabel(QStringLiteral("&Reason For Uploading Database:"), ClientArea);
    label2->setBuddy(memoEmailBody);
    layout->addWidget(label2);
    // Stretch factor 1: the reason box takes any extra height of the window.
    layout->addWidget(memoEmailBody, 1);

    ProgressBar1 = new QProgressBar(ClientArea);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Per mille of the archive: a 64-bit size does not fit the bar's range.
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnStart = new QPushButton(QStringLiteral("&Start"), ClientArea);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setToolTip(QStringLiteral("Start Database Upload"));
    btnClose = new QPushButton(QStringLiteral("&Close"), ClientArea);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("Cancel Database Upload"));
    for (QPushButton* b : {btnStart, btnClose}) {
        // Neither button becomes the default, so Enter in a field does not start an upload.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Inputs are refused by throwing from CheckInputs; prompts::guard ends such an error inside
    // the click.
    connect(btnStart, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnStartClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TfrmUploadDatabase::FormCreate() {
    TfrmBase::FormCreate();
    // Prefilled with the sender address saved by the last successful input check.
    edtFromEmailAddress->setText(REG_ReadFromEmail());
    lblStatus->clear();
    lblProgress->clear();
    memoEmailBody->setFocus();
}

void TfrmUploadDatabase::FormDestroy() {
    // The archive is kept until the window goes, so a second Start overwrites the same temporary
    // file.
    if (!LocalZipFile.isEmpty()) QFile::remove(LocalZipFile);
    TfrmBase::FormDestroy();
}

void TfrmUploadDatabase::FormCloseQuery(bool& CanClose) {
    // True only while the controls are disabled, that is, during btnStartClick's work.
    CanClose = !IsUploading();
}

bool TfrmUploadDatabase::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    // Escape is always consumed, but it closes the window only when no upload runs.
    if (!IsUploading()) SetModalResult(mrOk);
    return true;
}

void TfrmUploadDatabase::ToggleControlsEnabled(bool Enable) {
    TfrmBase::ToggleControlsEnabled(Enable);
    for (QWidget* w : std::initializer_list<QWidget*>{btnStart, btnClose, edtFromEmailAddress, memoEmailBody})
        w->setEnabled(Enable);
}

void TfrmUploadDatabase::CheckInputs() {
    // Checks the address first, then the reason; the first one that fails stops Start.
    CheckSenderAddress(edtFromEmailAddress);
    if (memoEmailBody->toPlainText().trimmed().isEmpty()) {
        memoEmailBody->setFocus();
        prompts::Refuse(QStringLiteral("Reason For Uploading Database Must Be Populated."));
    }
}

QString TfrmUploadDatabase::RemoteName(const QString& DatabasePath, const QDateTime& Now) {
    return SysInfo.HostName + QLatin1Char('_') + SysInfo.UserName + QLatin1Char('_') +
           QFileInfo(DatabasePath).fileName() + QLatin1Char('_') + Now.toString(QStringLiteral("yyMMdd_HHmmss")) +
           QStringLiteral(".zip");
}

qint64 TfrmUploadDatabase::SizeInMB(qint64 Bytes) {
    // Rounded with the current rounding mode, to nearest by default: 1 572 864 bytes (1.5) gives
    // 2, 2 621 440 (2.5) gives 2, and 524 288 (0.5) gives 0.
    return static_cast<qint64>(std::nearbyint(static_cast<double>(Bytes) / 1048576.0));
}

void TfrmUploadDatabase::ZipTheDatabase() {
    const QString fileName = QFileInfo(DatabasePath).fileName();
    RemoteFileName = RemoteName(DatabasePath, ClockNow());
    // Set before zipping, so FormDestroy also removes an archive left part-written by a failure.
    LocalZipFile = SysInfo.TempDir + fileName + QStringLiteral(".zip");
    // The entry is the file's own name, not the path it had here.
    archive::ZipWriter zip(LocalZipFile);
    zip.addFile(fileName, DatabasePath);
    zip.finish();
}

void TfrmUploadDatabase::FTPCallback(qint64 Bytes) {
    UploadedBytes = Bytes;
    lblProgress->setText(KilobytesText(UploadedBytes) + QStringLiteral(" KB Uploaded So Far"));
    // Per mille sent: 300 000 of 1 200 000 bytes gives 250. An empty archive leaves the bar at 0
    // rather than dividing by zero.
    ProgressBar1->setValue(ZipFileSize > 0 ? static_cast<int>(UploadedBytes * 1000 / ZipFileSize) : 0);
    // Outside DoFTPWork operation_ is null, so only the labels and bar change.
    if (operation_) operation_->Pump();
}

bool TfrmUploadDatabase::DoFTPWork() {
    const TServices services = RequireServices();
    TLongOperation::Options options;
    // The window's own bar and labels show the progress.
    options.showProgress = false;
    TLongOperation operation(options);
    operation_ = &operation;
    // The operation lives on this stack frame; the pointer is cleared on every exit so FTPCallback
    // never reaches it afterwards.
    TAtExit forget([this] { operation_ = nullptr; });

    lblStatus->setText(QStringLiteral("Compressing The Database ..."));
    // Draws the status text before the zipping blocks.
    operation.PumpNow();
    ZipTheDatabase();

    lblStatus->setText(QStringLiteral("Connecting To FTP Server ..."));
    operation.PumpNow();
    UploadedBytes = 0;
    // Measured after zipping; FTPCallback and SizeInMB both depend on it.
    ZipFileSize = QelFileSize(LocalZipFile);
    ProgressBar1->setValue(0);

    net::FtpSession ftp(services.UploadAccount());
    ftp.setMode(net::FtpSession::Mode::Binary);
    QString body = QStringLiteral("Upload Reason:") + CR + memoEmailBody->toPlainText() + CR + CR +
                   QStringLiteral("Database Size = ") + QString::number(SizeInMB(ZipFileSize)) + QStringLiteral(" MB") +
                   CR + CR;
    bool done = false;
    QString failure;
    // The window is drawn while the server is awaited, too.
    ftp.setProgress([&operation](qint64) { operation.Pump(); });
    if (ftp.login()) {
        lblStatus->setText(QStringLiteral("Uploading To FTP Server ..."));
        operation.PumpNow();
        // Progress is shown only for the transfer itself; before and after it, waits just keep the
        // window drawn.
        ftp.setProgress([this](qint64 bytes) { FTPCallback(bytes); });
        done = ftp.store(LocalZipFile, RemoteFileName);
        ftp.setProgress([&operation](qint64) { operation.Pump(); });
        if (done)
            ftp.logout();
        else
            failure = QStringLiteral("Upload Failed With Reason:") + CR + CR + ftp.lastReply();
    } else {
        failure = QStringLiteral("Failed To Establish Connection To Server:") + CR + CR + ftp.lastReply();
    }
    // The notification is sent whether or not the archive reached the server; the subject tells
    // which.
    QString subject = RemoteFileName + QStringLiteral(" Uploaded To FTP Server");
    if (!done) {
        prompts::ShowError(failure);
        subject = RemoteFileName + QStringLiteral(" FAILED To Uploaded To FTP Server");
        body += QStringLiteral("Failure Reason:") + CR + ftp.lastReply();
    }
    body += CR + CR;
    body += QStringLiteral("glossavan Version = ") + AppInfo.Version + CR;
    body += QStringLiteral("glossavan Build Date = ") + AppInfo.BuildDate + CR;
    body += QStringLiteral("Computer Name = ") + SysInfo.HostName + CR;
    body += QStringLiteral("User Name = ") + SysInfo.UserName + CR;
    body += QStringLiteral("Local Filename = ") + DatabasePath + CR;
    body += QStringLiteral("Remote Filename = ") + RemoteFileName + CR;
    // A mail failure is reported but does not change the result, which depends only on the FTP
    // store.
    try {
        // Beside the window, as the upload was.
        SendToSupport(services, edtFromEmailAddress->text(), subject, body, QString(),
                      [&operation] { operation.Pump(); });
    } catch (...) {
        prompts::ShowError(services.SupportAddress +
                           QStringLiteral(" Not Notified Of Database Upload.  Please Notify ") +
                           services.SupportAddress + QStringLiteral(" In A Separate Email.\r\r") +
                           prompts::describeCurrentException());
    }
    if (done)
        prompts::ShowInformation(DatabasePath + QStringLiteral(" Uploaded Successfully."));
    else
        prompts::ShowError(DatabasePath + QStringLiteral(" Upload Failed!"));
    return done;
}

void TfrmUploadDatabase::btnStartClick() {
    // A refusal throws here, before the address is saved or the controls change.
    CheckInputs();
    REG_WriteFromEmail(edtFromEmailAddress->text());
    // Disabling Start makes IsUploading true, which blocks Close and Escape until idle runs.
    ToggleControlsEnabled(false);
    bool done = false;
    {
        // Runs on return and on any exception from DoFTPWork, so the window can always be closed
        // afterwards.
        TAtExit idle([this] {
            lblStatus->clear();
            lblProgress->clear();
            ProgressBar1->setValue(0);
            ToggleControlsEnabled(true);
        });
        done = DoFTPWork();
    }
    // Only success closes the window; after a failure it stays open for another Start.
    if (done) SetModalResult(mrOk);
}

void miHelpUploadDatabaseClick(TfrmMain& Main) {
    // Result unused: called for its check before anything is asked or closed.
    RequireServices();
    if (g_PathAndDB.isEmpty()) return;
    if (!prompts::AskYesNo(QStringLiteral("Are You Sure You Want To Upload Your Current Database For Review?  Note "
                                          "That It May Take A Long Time Depending On Your Internet Connection.")))
        return;
    if (Main.ChildWindowsOpened(
            QStringLiteral("You Cannot Upload Database Until All Other glossavan Windows Are Closed!")))
        return;
    // Copied so the form and the reopen keep the path once the database is closed.
    const QString path = g_PathAndDB;
    // Committed and closed, so the file is whole while it is zipped.
    Main.Priv_CloseCurrentDB();
    // Declared before the form, so it runs after the form is destroyed and its archive removed,
    // even when showModal throws.
    TAtExit reopen([&Main, path] { Main.Priv_OpenDB(path, false); });
    std::unique_ptr<TfrmUploadDatabase> form(CreateForm<TfrmUploadDatabase>(nullptr));
    form->DatabasePath = path;
    prompts::prompter().showModal(form.get());
}
