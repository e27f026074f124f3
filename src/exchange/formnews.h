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
class TLongOperation;
struct TServices;

class TfrmNews : public TfrmBase {
    Q_OBJECT
public:
    QToolButton* btnCloseWindow = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QPlainTextEdit* richNews = nullptr;
    QWidget* TabSheet2 = nullptr;
    QPlainTextEdit* richVersionHistory = nullptr;

    // Downloads both texts and shows them. A failure is shown and ends the
    // download; pages not reached keep what they showed. Cancel ends it
    // likewise, without a message.
    void DoFTPWork();
    // Ends the download under way, as its progress window's Cancel does.
    void CancelDownload();
    // The next showing shows what was just fetched instead of fetching again.
    bool SkipNextDownload = false;
    // While the texts are being fetched; a showing meanwhile fetches nothing.
    bool Downloading = false;
    // At most this many bytes of a text are shown, and lines longer than this
    // many characters are shown in pieces (laying out one huge paragraph
    // would hold the program up for minutes).
    static constexpr qint64 NewsTextLimit = 1 << 20;
    static constexpr int NewsLineLimit = 2000;

protected:
    explicit TfrmNews(QWidget* parent = nullptr);
    void FormShow() override;
    void FormClose(TCloseAction& Action) override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    void Download(const TServices& services);
    TLongOperation* download_ = nullptr;  // the download under way
};

// The one news window; null when none is open.
extern QPointer<TfrmNews> frmNews;

// Help > News: brings the news tab to the front (which fetches the texts
// again, as every showing does once it is drawn), or opens it as a new tab and fetches them; a failed download is
// shown and leaves the tab with empty pages.
void miHelpNewsClick(TfrmMain& Main);
