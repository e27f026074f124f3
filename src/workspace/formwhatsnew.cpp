#include "workspace/formwhatsnew.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

#include "database/regprefs.h"
#include "platform/prompts/prompts.h"

TfrmWhatsNew::TfrmWhatsNew(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmWhatsNew"), TPosition::poDefault) {
    setWindowTitle(QStringLiteral("What's New"));
    resize(705, 420);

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
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TfrmWhatsNew::FormCreate() {
    chbShowWhatsNewAtStartup->setChecked(REG_ReadShowWhatsNew());
    TfrmBase::FormCreate();
}

void TfrmWhatsNew::FormDestroy() {
    REG_WriteShowWhatsNew(chbShowWhatsNewAtStartup->isChecked());
    TfrmBase::FormDestroy();
}

QString TfrmWhatsNew::ReleaseHistory() {
    return QStringLiteral(
        "2024-05-20  Version 1.0.0.1\n"
        "- Runs on Linux with Qt 6.\n"
        "- Glossaries of up to twelve languages, each with its own search and sort rules.\n"
        "- Expressions, glossary index and multi-glossary search windows as tabs.\n"
        "- Import and export of text files and spreadsheets; export to word-processor documents.\n"
        "- Copies of the database are kept at every quit.\n");
}

void ShowWhatsNewIfWanted(QWidget* owner) {
    if (!REG_ReadShowWhatsNew()) return;
    std::unique_ptr<TfrmWhatsNew> window(CreateForm<TfrmWhatsNew>(owner));
    prompts::prompter().showModal(window.get());
}
