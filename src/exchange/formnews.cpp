#include "exchange/formnews.h"

#include <QFile>
#include <QKeyEvent>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "exchange/services.h"
#include "platform/net/ftpsession.h"
#include "platform/prompts/prompts.h"
#include "support/qelinfo.h"
#include "workspace/atexit.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"

QPointer<TfrmNews> frmNews;

namespace {

QPlainTextEdit* makeView(QWidget* page, const char* name) {
    auto* view = new QPlainTextEdit(page);
    view->setObjectName(QString::fromLatin1(name));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}

// A downloaded text as it is shown: UTF-8, its lines ended by LF whatever
// ended them on the server, at most NewsTextLimit bytes of it (with a note
// when there was more), and a line too long to be laid out at once cut into
// pieces of at most NewsLineLimit characters, at a blank where there is one.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("The file '%1' could not be read: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.read(TfrmNews::NewsTextLimit);
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("The file '%1' could not be read: %2").arg(path, file.errorString()).toStdString());
    // A character cut at the limit is left out whole.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString shown;
    shown.reserve(text.size() + text.size() / TfrmNews::NewsLineLimit + 100);
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        QStringView rest = line;
        while (rest.size() > TfrmNews::NewsLineLimit) {
            qsizetype cut = rest.first(TfrmNews::NewsLineLimit + 1).lastIndexOf(QLatin1Char(' '));
            if (cut < TfrmNews::NewsLineLimit / 2) {
                cut = TfrmNews::NewsLineLimit;
                if (rest.at(cut - 1).isHighSurrogate()) --cut;
            }
            shown += rest.first(cut);
            shown += QLatin1Char('\n');
            rest = rest.sliced(cut);
            if (rest.startsWith(QLatin1Char(' '))) rest = rest.sliced(1);
        }
        shown += rest;
        shown += QLatin1Char('\n');
    }
    shown.chop(1);
    if (file.size() > TfrmNews::NewsTextLimit)
        shown += QStringLiteral("\n\n(The Rest Of This Text Was Left Out: It Is Longer Than 1 MB.)\n");
    return shown;
}

}  // namespace

TfrmNews::TfrmNews(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmNews")) {
    setWindowTitle(QStringLiteral("glossavan News"));
    resize(631, 416);
    SetKeyPreview(true);
    SetCloseOnEscapeRelease(true);
    StatusBar1->HideUntilUsed();

    btnCloseWindow = new QToolButton(ToolBarBase);
    btnCloseWindow->setObjectName(QStringLiteral("btnCloseWindow"));
    btnCloseWindow->setIcon(ImageListIcon(iiCloseWindow));
    btnCloseWindow->setToolTip(QStringLiteral("Close This Window"));
    ToolBarBase->addWidget(btnCloseWindow);
    connect(btnCloseWindow, &QToolButton::clicked, this, [this] { close(); });

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    richNews = makeView(TabSheet1, "richNews");
    PageControl1->addTab(TabSheet1, QStringLiteral("News"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    richVersionHistory = makeView(TabSheet2, "richVersionHistory");
    PageControl1->addTab(TabSheet2, QStringLiteral("Version History"));
}

void TfrmNews::FormShow() {
    TfrmBase::FormShow();
    if (std::exchange(SkipNextDownload, false)) return;
    // Once the showing is done, so that the tab is drawn with its own pages
    // while the texts are fetched.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) prompts::guard([this] { DoFTPWork(); });
    });
}

void TfrmNews::FormClose(TCloseAction& Action) {
    TfrmBase::FormClose(Action);
    Action = TCloseAction::caFree;
}

bool TfrmNews::FormKeyDown(QKeyEvent* event) {
    // While the texts are fetched, Escape stops that, as the progress window's Cancel does,
    // and is used up: the window stays.
    if (event->key() != Qt::Key_Escape || !Downloading) return false;
    CancelDownload();
    return true;
}

void TfrmNews::CancelDownload() {
    if (download_) download_->Cancel();
}

void TfrmNews::DoFTPWork() {
    // A showing while the texts are being fetched (the window is drawn meanwhile).
    if (Downloading) return;
    const TServices services = RequireServices();
    Downloading = true;
    ToggleControlsEnabled(false);
    TAtExit idle([this] {
        download_ = nullptr;
        Downloading = false;
        ToggleControlsEnabled(true);
    });
    TLongOperation::Options options;
    options.message = QStringLiteral("Connecting To News Server To Download News And Version History, Please Wait ...");
    // Its Cancel, Escape and its frame's Close button end the download; the
    // pages keep what they showed, as after a failure.
    options.displayCancel = true;
    TLongOperation progress(options);
    download_ = &progress;
    progress.PumpNow();
    try {
        Download(services);
    } catch (const prompts::SilentAbort&) {
        // Cancelled: the download ends as after a failure, without a message.
    }
}

void TfrmNews::Download(const TServices& services) {
    TLongOperation& progress = *download_;
    net::FtpSession ftp(services.ReadAccount());
    ftp.setMode(net::FtpSession::Mode::Ascii);
    ftp.setProgress([&progress](qint64) {
        if (!progress.Pump()) throw prompts::SilentAbort();
    });
    // A failure is shown and ends the download; the pages not reached keep
    // what they showed, and the command goes on.
    if (!ftp.login()) {
        prompts::ShowError(QStringLiteral("Failed To Establish Connection To Server:\r\r") + ftp.lastReply());
        return;
    }
    const std::pair<QString, QPlainTextEdit*> files[] = {{services.NewsFile, richNews},
                                                         {services.VersionHistoryFile, richVersionHistory}};
    for (const auto& [name, view] : files) {
        const QString local = SysInfo.TempDir + name;
        QString text;
        try {
            if (!ftp.retrieve(name, local)) throw std::runtime_error(ftp.lastReply().toStdString());
            text = readText(local);
        } catch (const prompts::SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            prompts::ShowError(QStringLiteral("Problem Connecting To News Server.\r\r") + QString::fromUtf8(e.what()));
            return;
        }
        view->setPlainText(text);
        progress.Pump();
    }
    ftp.logout();
}

void miHelpNewsClick(TfrmMain& Main) {
    RequireServices();
    if (frmNews && Main.ShowForm(frmNews)) return;
    // Docked first, its pages empty, then filled; a failed download leaves it so.
    auto* form = CreateForm<TfrmNews>(&Main);
    frmNews = form;
    form->SkipNextDownload = true;
    Main.ShowFormAsTab(form);
    form->SkipNextDownload = false;
    form->DoFTPWork();
}
