/*
 * Builds the What's New window: the release history in a read-only text box between two 8-pixel
 * margins, and a bottom strip with the startup check box and OK. The check box is loaded from the
 * stored preference in FormCreate and written back in FormDestroy, so the choice is kept however
 * the window is closed. ShowWhatsNewIfWanted reads the same preference and builds and shows the
 * window only when it is set.
 */
#include "workspace/formwhatsnew.h"

#include "support/qelinfo.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

#include "database/regprefs.h"
#include "platform/prompts/prompts.h"

TfrmWhatsNew::TfrmWhatsNew(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmWhatsNew"), TPosition::poDefault) {
    setWindowTitle(QStringLiteral("What's New"));
    resize(705, 420);
    StatusBar1->HideUntilUsed();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    pnlLeft = new QWidget(ClientArea);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setFixedWidth(8);
    memoWhatsNew = new QPlainTextEdit(ClientArea);
    memoWhatsNew->setObjectName(QStringLiteral("memoWhatsNew"));
    memoWhatsNew->setReadOnly(true);
    memoWhatsNew->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Filled once, at construction; the text depends only on AppInfo's version and build date.
    memoWhatsNew->setPlainText(ReleaseHistory());
    pnlRight = new QWidget(ClientArea);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setFixedWidth(8);
    middle->addWidget(pnlLeft);
    middle->addWidget(memoWhatsNew, 1);
    middle->addWidget(pnlRight);
    layout->addLayout(middle, 1);

    pnlBottom = new QWidget(ClientArea);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(37);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(8, 4, 8, 4);
    chbShowWhatsNewAtStartup = new QCheckBox(QStringLiteral("Show Whats New At Startup?"), pnlBottom);
    chbShowWhatsNewAtStartup->setObjectName(QStringLiteral("chbShowWhatsNewAtStartup"));
    bottom->addWidget(chbShowWhatsNewAtStartup);
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), pnlBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    bottom->addWidget(btnOk);
    layout->addWidget(pnlBottom);
    // OK only sets the modal result; the check box is stored in FormDestroy, not here.
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TfrmWhatsNew::FormCreate() {
    // Set before the window is shown, so the box opens with the stored choice.
    chbShowWhatsNewAtStartup->setChecked(REG_ReadShowWhatsNew());
    TfrmBase::FormCreate();
}

void TfrmWhatsNew::FormDestroy() {
    // Stored on destruction rather than on OK, so closing by the window frame also keeps a changed
    // choice.
    REG_WriteShowWhatsNew(chbShowWhatsNewAtStartup->isChecked());
    TfrmBase::FormDestroy();
}

QString TfrmWhatsNew::ReleaseHistory() {
    // The first line is "Version", the version, two spaces and the build date in parentheses; each
    // feature then follows on its own line, starting with a dash.
    return QStringLiteral("Version ") + AppInfo.Version + QStringLiteral("  (") + AppInfo.BuildDate +
           QStringLiteral(
               ")\n"
               "- Runs on Linux with Qt 6.\n"
               "- One database file holds any number of glossaries of up to twelve languages.\n"
               "- Every change is saved the moment it is made.\n"
               "- Open, create, save under another name, compact and check database files.\n"
               "- A dated copy of the database is kept at every quit.\n"
               "- Glossaries and expressions in grids: sort by any language, search, find, print, fonts by column.\n"
               "- Copy, cut and paste expressions and whole glossaries, with their languages matched up.\n"
               "- Search every glossary at once; edit the search and sort rules; preferences.\n"
               "- Export to tab-separated text, Excel workbooks and Word documents; import from text and "
               "Excel (XLSX and XLS).\n"
               "- Support e-mail, database upload, news and update check, once the online services are "
               "configured.\n");
}

void ShowWhatsNewIfWanted(QWidget* owner) {
    // When the preference is off, no window is built at all.
    if (!REG_ReadShowWhatsNew()) return;
    // Owned by a unique_ptr, so the window is deleted when this function returns, whatever
    // showModal returned.
    std::unique_ptr<TfrmWhatsNew> window(CreateForm<TfrmWhatsNew>(owner));
    prompts::prompter().showModal(window.get());
}
