#pragma once
// Database upload (Help > Upload Database): the open database, closed for the
// while, is zipped in the temporary folder and stored on the maker's FTP server
// under a name that tells the computer, the user, the file and the moment; a
// notification mail with the user's reason goes to the maker's support address.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "workspace/formbase.h"

class TfrmMain;
class TLongOperation;

class TfrmUploadDatabase : public TfrmBase {
    Q_OBJECT
public:
    QLabel* lblStatus = nullptr;
    QLabel* lblProgress = nullptr;
    QLineEdit* edtFromEmailAddress = nullptr;
    QPlainTextEdit* memoEmailBody = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnClose = nullptr;

    QString DatabasePath;  // the database to upload; set before the window shows
    QString LocalZipFile;  // the archive in the temporary folder
    QString RemoteFileName;
    qint64 ZipFileSize = 0;
    qint64 UploadedBytes = 0;

    void btnStartClick();
    bool IsUploading() const { return !btnStart->isEnabled(); }
    void ToggleControlsEnabled(bool Enable) override;

    // The archive's name on the server for `DatabasePath` at `Now`:
    // host_user_<file name>_<yymmdd_hhmmss>.zip.
    static QString RemoteName(const QString& DatabasePath, const QDateTime& Now);
    // The archive's size in the notification: whole units of 1 048 576 bytes, halves to even.
    static qint64 SizeInMB(qint64 Bytes);

protected:
    explicit TfrmUploadDatabase(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormDestroy() override;
    void FormCloseQuery(bool& CanClose) override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    void CheckInputs();
    void ZipTheDatabase();
    // True when the archive is on the server.
    bool DoFTPWork();
    void FTPCallback(qint64 Bytes);
    TLongOperation* operation_ = nullptr;
};

// Help > Upload Database: asks, closes the other windows and the database,
// runs the upload window, and opens the database again in every case.
void miHelpUploadDatabaseClick(TfrmMain& Main);
