/*
 * Builds the find prompt, a text field with Ok and Cancel buttons that end it with the matching
 * modal result. Each showing selects the whole field and focuses it, so typing replaces the text
 * kept from the last search while Enter reuses it.
 */
#include "workspace/formfind.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TfrmFind* frmFind = nullptr;

TfrmFind::TfrmFind(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmFind"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Find"));
    SetSingleBorder(571, 190);
    StatusBar1->HideUntilUsed();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(20, 12, 20, 12);
    Label1 = new QLabel(QStringLiteral("Text To Find:"), ClientArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    edtTextToFind = new QLineEdit(ClientArea);
    edtTextToFind->setObjectName(QStringLiteral("edtTextToFind"));
    edtTextToFind->setToolTip(QStringLiteral("Enter Text To Searh For Here"));
    layout->addWidget(edtTextToFind);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), ClientArea);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Find The Entered Text"));
    // Enter in the text field presses Ok, the default button.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), ClientArea);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel The Find"));
    // Off so that Cancel, when it has the focus, does not become the default and take Enter from
    // Ok.
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    Label1->setBuddy(edtTextToFind);

    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TfrmFind::~TfrmFind() {
    // Cleared only while the global still names this window, so a different prompt stored there is
    // left alone.
    if (frmFind == this) frmFind = nullptr;
}

void TfrmFind::FormShow() {
    TfrmBase::FormShow();
    edtTextToFind->selectAll();
    edtTextToFind->setFocus();
}
