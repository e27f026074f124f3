#pragma once
// The news window: the maker's news and the program's version history, fetched
// from the maker's FTP server at every showing and shown read-only on two
// pages. It is a tab of the main window (Help > News).

#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

#include "workspace/formbase.h"

class TfrmMain;

class TfrmNews : public TfrmBase {
    Q_OBJECT
public:
    QToolButton* btnCloseWindow = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QPlainTextEdit* richNews = nullptr;
    QWidget* TabSheet2 = nullptr;
    QPlainTextEdit* richVersionHistory = nullptr;

    // Downloads both texts and shows them. A failure is shown and abandons
    // silently; pages not reached keep what they showed.
    void DoFTPWork();
    // The next showing shows what was just fetched instead of fetching again.
    bool SkipNextDownload = false;

protected:
    explicit TfrmNews(QWidget* parent = nullptr);
    void FormShow() override;
    void FormClose(TCloseAction& Action) override;
    bool FormKeyUp(QKeyEvent* event) override;
};

// The one news window; null when none is open.
extern QPointer<TfrmNews> frmNews;

// Help > News: brings the news tab to the front (which fetches the texts
// again), or opens it once the texts were fetched; when that fails the window
// is freed and the command abandons silently.
void miHelpNewsClick(TfrmMain& Main);
