#include "exchange/formnews.h"

#include <QFile>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "exchange/services.h"
#include "platform/net/ftpsession.h"
#include "platform/prompts/prompts.h"
#include "support/qelinfo.h"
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

// A downloaded text: UTF-8, its lines ended by LF whatever ended them on the server.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("The file '%1' could not be read: %2").arg(path, file.errorString()).toStdString());
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

TfrmNews::TfrmNews(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmNews")) {
    setWindowTitle(QStringLiteral("glossavan News"));
    resize(631, 416);
    SetKeyPreview(true);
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
    DoFTPWork();
}

void TfrmNews::FormClose(TCloseAction& Action) {
    TfrmBase::FormClose(Action);
    Action = TCloseAction::caFree;
}

bool TfrmNews::FormKeyUp(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return false;
    close();
    return true;
}

void TfrmNews::DoFTPWork() {
    const TServices services = RequireServices();
    TLongOperation::Options options;
    options.message = QStringLiteral("Connecting To News Server To Download News And Version History, Please Wait ...");
    TLongOperation progress(options);
    progress.PumpNow();

    net::FtpSession ftp(services.ReadAccount());
    ftp.setMode(net::FtpSession::Mode::Ascii);
    if (!ftp.login())
        prompts::Refuse(QStringLiteral("Failed To Establish Connection To Server:\r\r") + ftp.lastReply());
    const std::pair<QString, QPlainTextEdit*> files[] = {{services.NewsFile, richNews},
                                                         {services.VersionHistoryFile, richVersionHistory}};
    for (const auto& [name, view] : files) {
        const QString local = SysInfo.TempDir + name;
        QString text;
        try {
            if (!ftp.retrieve(name, local)) throw std::runtime_error(ftp.lastReply().toStdString());
            text = readText(local);
        } catch (const std::exception& e) {
            prompts::Refuse(QStringLiteral("Problem Connecting To News Server.\r\r") + QString::fromUtf8(e.what()));
        }
        view->setPlainText(text);
    }
    ftp.logout();
}

void miHelpNewsClick(TfrmMain& Main) {
    RequireServices();
    if (frmNews && Main.ShowForm(frmNews)) return;
    std::unique_ptr<TfrmNews> form(CreateForm<TfrmNews>(&Main));
    // A window whose first download failed is freed here, never left hidden.
    form->DoFTPWork();
    form->SkipNextDownload = true;
    frmNews = form.get();
    Main.ShowFormAsTab(form.release());
    frmNews->SkipNextDownload = false;
}
