#pragma once
// The update check (Help > Check For Updates): the version offered on the
// maker's FTP server weighed against the program's own; when they differ, the
// offered version's installer archive is downloaded on request, checked,
// unpacked into a private folder that outlives the program, and handed to the
// desktop, after which the program ends through the main window's close.

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "exchange/services.h"
#include "workspace/formbase.h"

class TfrmMain;
class TLongOperation;

class TfrmCheckForUpdates : public TfrmBase {
    Q_OBJECT
public:
    QLabel* lblStatus = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    qint64 DownloadedBytes = 0;
    // The installer was handed to the desktop: the program is to end.
    bool Launched = false;

    // The check, once, shortly after the window shows; the window closes itself afterwards.
    void Timer1Timer();
    // True exactly when the installer archive was downloaded whole.
    bool DoFTPWork();
    // Unpacks the installer and hands it to the desktop; true when that worked.
    bool InstallUpdate();
    // Checks the archive and extracts its one entry, the installer.
    void UnzipTheInstaller();

    // The folder the update is downloaded and unpacked into: private (mode
    // 0700), in the user's cache folder, kept after the program ends.
    static QString UpdateFolder();

protected:
    explicit TfrmCheckForUpdates(QWidget* parent = nullptr);
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    void FTPCallback(qint64 Bytes);
    void Step(const QString& Status);
    TServices services_;
    TLongOperation* operation_ = nullptr;
};

// Help > Check For Updates (also the start-up's update question).
void miHelpCheckForUpdatesClick(TfrmMain& Main);
