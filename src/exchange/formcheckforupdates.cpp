/*
 * Runs the update check window once, 200 ms after it shows, through the single-shot timer's
 * handler Timer1Timer. DoFTPWork logs in, fetches the version file into the temp folder, weighs
 * the offered version against the program's own, asks, and downloads the installer archive into
 * UpdateFolder. InstallUpdate then runs UnzipTheInstaller and hands the installer to the desktop.
 * operation_ points at the download's long operation only while DoFTPWork runs, so the FTP
 * progress callbacks, Step and FTPCallback pump events only then. miHelpCheckForUpdatesClick shows
 * the window modally and closes the main window when Launched was set.
 */
#include "exchange/formcheckforupdates.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <memory>

#include "exchange/transferwindow.h"
#include "platform/archive/zipreader.h"
#include "platform/net/ftpsession.h"
#include "platform/os/os.h"
#include "platform/prompts/prompts.h"
#include "support/qelfunc.h"
#include "support/qelinfo.h"
#include "workspace/atexit.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"

namespace {
// Both prefixes are joined with the server's last reply or an exception's text to make the message
// shown.
const QString kFailedToConnect = QStringLiteral("Failed To Establish Connection To Server:\r\r");
const QString kProblemConnecting = QStringLiteral("Problem Connecting To Update Server.\r\r");
}  // namespace

TfrmCheckForUpdates::TfrmCheckForUpdates(QWidget* parent)
    : TfrmBase(parent, QStringLiteral("frmCheckForUpdates"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Check For Updates"));
    SetSingleBorder(380, 120);
    QVBoxLayout* layout = BuildTransferWindow(*this, lblStatus, lblProgress);
    ProgressBar1 = new QProgressBar(ClientArea);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    layout->addWidget(ProgressBar1);
    layout->addStretch(1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single shot: the check runs once per start, and FormShow starts it only while nothing was
    // launched.
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TfrmCheckForUpdates::FormShow() {
    TfrmBase::FormShow();
    // A window that already handed over an installer does not check again when shown again.
    if (!Launched) Timer1->start();
}

bool TfrmCheckForUpdates::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    close();
    return true;
}

QString TfrmCheckForUpdates::UpdateFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The cache location can come back empty; the home folder's ".cache" is used then.
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/glossavan/update/");
    // The owner-only rights are set on every call, so an existing folder with wider rights is
    // narrowed too; if making the folder or setting its rights fails, the check ends with this
    // runtime_error.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error(
            QStringLiteral("The folder '%1' could not be made private.").arg(folder).toStdString());
    return folder;
}

void TfrmCheckForUpdates::Step(const QString& Status) {
    lblStatus->setText(Status);
    // Outside a running operation only the label changes; inside one, the new status is drawn at
    // once.
    if (operation_) operation_->PumpNow();
}

void TfrmCheckForUpdates::FTPCallback(qint64 Bytes) {
    DownloadedBytes = Bytes;
    lblProgress->setText(KilobytesText(DownloadedBytes) + QStringLiteral(" KB Downloaded"));
    if (operation_) operation_->Pump();
}

void TfrmCheckForUpdates::Timer1Timer() {
    Timer1->stop();
    ToggleControlsEnabled(false);
    prompts::guard([this] {
        bool downloaded = false;
        {
            // The download's long operation ends before the installer is started.
            TLongOperation::Options options;
            options.showProgress = false;
            TLongOperation operation(options);
            // Set only for this block, so the FTP callbacks pump the operation while it lives;
            // forget clears the pointer when the block ends.
            operation_ = &operation;
            TAtExit forget([this] { operation_ = nullptr; });
            downloaded = DoFTPWork();
        }
        // Launched becomes true only when the installer was handed over; it is what
        // miHelpCheckForUpdatesClick reads after the window closes.
        if (downloaded) Launched = InstallUpdate();
    });
    ToggleControlsEnabled(true);
    // The window closes after the check whatever its outcome.
    SetModalResult(mrOk);
}

bool TfrmCheckForUpdates::DoFTPWork() {
    Step(QStringLiteral("Connecting To Update Server ..."));
    DownloadedBytes = 0;
    // Kept in a member, so UnzipTheInstaller and InstallUpdate use the same archive and installer
    // names as the download.
    services_ = RequireServices();
    net::FtpSession ftp(services_.ReadAccount());
    ftp.setMode(net::FtpSession::Mode::Ascii);
    // The window is drawn while the server is awaited, too.
    ftp.setProgress([this](qint64) {
        if (operation_) operation_->Pump();
    });
    const QString versionFile = SysInfo.TempDir + services_.CurrentVersionFile;
    // A failed login or version fetch ends the check with the server's last reply, and nothing is
    // downloaded.
    if (!ftp.login() || !ftp.retrieve(services_.CurrentVersionFile, versionFile)) {
        prompts::ShowError(kFailedToConnect + ftp.lastReply());
        return false;
    }
    QString offered;
    double offeredWeight = 0;
    double installedWeight = 0;
    try {
        QFile file(versionFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("The file '%1' could not be read: %2")
                                         .arg(versionFile, file.errorString())
                                         .toStdString());
        // Only the first line counts, trimmed; its weight is compared with the installed
        // version's.
        offered = QString::fromUtf8(file.readLine()).trimmed();
        offeredWeight = QelVersionWeight(offered);
        installedWeight = QelVersionWeight(AppInfo.Version);
    } catch (const std::exception& e) {
        prompts::Refuse(kProblemConnecting + QString::fromUtf8(e.what()));
    }
    // Any difference leads to the question, an older offer too: an installed weight above the
    // offered one asks about a downgrade instead.
    if (offeredWeight == installedWeight) {
        prompts::ShowInformation(QStringLiteral("No Update Necessary; glossavan Is Up To Date."));
        return false;
    }
    const QString question = QStringLiteral("Version Installed = ") + AppInfo.Version +
                             QStringLiteral(".\r\rVersion ") + offered +
                             QStringLiteral(" Available For Download.\r\r") +
                             (installedWeight > offeredWeight ? QStringLiteral("Downgrade To Older Version?")
                                                              : QStringLiteral("Download New Version?"));
    if (prompts::MessageDlg(question, prompts::MsgType::Confirmation, prompts::Yes | prompts::No, prompts::Yes) !=
        prompts::Yes)
        return false;

    const QString archive = UpdateFolder() + services_.InstallerArchive;
    // A leftover archive from an earlier run is removed before this download is written.
    QFile::remove(archive);
    Step(QStringLiteral("Downloading Update Files.  Please Be Patient ..."));
    // The archive travels in binary mode, unlike the version file; its progress now feeds the byte
    // count shown.
    ftp.setMode(net::FtpSession::Mode::Binary);
    ftp.setProgress([this](qint64 bytes) { FTPCallback(bytes); });
    // A download refused or cut short leaves no archive behind.
    if (!ftp.retrieve(services_.InstallerArchive, archive)) prompts::Refuse(kProblemConnecting + ftp.lastReply());
    return true;
}

void TfrmCheckForUpdates::UnzipTheInstaller() {
    const QString folder = UpdateFolder();
    const QString installer = folder + services_.InstallerName;
    // A leftover installer is removed first, so one that is found afterwards was extracted from
    // this archive.
    QFile::remove(installer);
    try {
        // Checked for consistency as it opens; only the one expected entry is
        // taken, and it is written under our own name, never the entry's path.
        const archive::ZipReader zip(folder + services_.InstallerArchive);
        // Any other layout, an extra entry or another name, is refused like a damaged archive,
        // through the same catch.
        if (zip.entries().size() != 1 || zip.entries().front().name != services_.InstallerName)
            throw archive::ZipError(
                QStringLiteral("The archive must hold exactly the installer '%1'.").arg(services_.InstallerName));
        zip.extract(services_.InstallerName, installer);
        // Owner-only read, write and execute, so that the desktop can run it.
        QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } catch (const std::exception& e) {
        prompts::Refuse(QStringLiteral("Problem Unzipping The Update.\r\r") + QString::fromUtf8(e.what()));
    }
}

bool TfrmCheckForUpdates::InstallUpdate() {
    Step(QStringLiteral("Unzipping Files ..."));
    UnzipTheInstaller();
    Step(QStringLiteral("Installing Update ..."));
    // The program ends only once the installer was taken over; otherwise the
    // user is told where it lies, to run it by hand.
    const QString installer = UpdateFolder() + services_.InstallerName;
    const os::OpenResult handed = os::handOverDocument(installer);
    // The result converts to true when the installer was taken over; its Reason is shown only when
    // it is not empty.
    if (handed) return true;
    prompts::ShowError(QStringLiteral("Update Program Failed To Launch!\r\r") +
                       (handed.Reason.isEmpty() ? QString() : handed.Reason + QStringLiteral("\r\r")) +
                       QStringLiteral("The Downloaded Update Is ") + QDir::toNativeSeparators(installer));
    return false;
}

void miHelpCheckForUpdatesClick(TfrmMain& Main) {
    RequireServices();
    // With other windows open the check does not start; the message passed is what the user is
    // told.
    if (Main.ChildWindowsOpened(
            QStringLiteral("You Cannot Check For Updates Until All Other glossavan Windows Are Closed!")))
        return;
    bool launched = false;
    {
        // The form is destroyed when this block ends, before the main window is closed.
        std::unique_ptr<TfrmCheckForUpdates> form(CreateForm<TfrmCheckForUpdates>(nullptr));
        prompts::prompter().showModal(form.get());
        launched = form->Launched;
    }
    // The installer runs on: the program ends as at a quit, with the database
    // committed and backed up.
    if (launched) Main.close();
}
