/*
 * Builds the About dialog in code: a raised panel holding the program icon, the name and version
 * labels and one underlined label per contact address, with a centred Ok button that ends the
 * modal run with mrOk. FormCreate sets the address texts and FormShow sets the version, so each
 * reads what is current at that moment. The form filters the contact labels' events and turns a
 * left click, Return, Enter or Space into a new e-mail. miHelpAboutClick shows the dialog modally.
 */
#include "workspace/formabout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "platform/prompts/prompts.h"
#include "support/qelinfo.h"

namespace {
const char* const kContactAddresses[] = {"support@glossavan.org", "info@glossavan.org"};
}

TfrmAbout::TfrmAbout(QWidget* parent) : TfrmBase(parent, QStringLiteral("frmAbout"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("About glossavan QX"));
    SetSingleBorder(395, 312);
    StatusBar1->HideUntilUsed();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(10, 10, 10, 10);
    Panel1 = new QFrame(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    // Stretch factor 1 gives the panel all the height left over after the button row.
    layout->addWidget(Panel1, 1);

    auto* panel = new QVBoxLayout(Panel1);
    auto* top = new QHBoxLayout;
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(TfrmBase::AppIcon().pixmap(64, 64));
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    ProductName = new QLabel(QStringLiteral(" glossavan"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    // The name is 1.6 times the label's default point size, so 9 pt becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    ProductName->setFont(big);
    names->addWidget(ProductName);
    Version = new QLabel(Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    names->addWidget(Version);
    top->addLayout(names, 1);
    panel->addLayout(top);
    // This stretch pushes the contact labels to the bottom of the panel, below the icon and the
    // names.
    panel->addStretch(1);

    for (size_t i = 0; i < std::size(kContactAddresses); ++i) {
        auto* label = new QLabel(Panel1);
        label->setObjectName(QStringLiteral("lblContact%1").arg(i + 1));
        QFont underlined = label->font();
        underlined.setUnderline(true);
        label->setFont(underlined);
        label->setCursor(Qt::PointingHandCursor);
        // Reached with Tab like a link, and opened with Return or Space.
        label->setFocusPolicy(Qt::StrongFocus);
        label->setStyleSheet(QStringLiteral("QLabel:focus { border: 1px dotted palette(highlight); }"));
        // Clicks and key presses on the label reach the form's eventFilter, which turns them into
        // an e-mail.
        label->installEventFilter(this);
        panel->addWidget(label);
        ContactLabels.push_back(label);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), ClientArea);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TfrmAbout::FormCreate() {
    TfrmBase::FormCreate();
    // The constructor filled ContactLabels in the same order as the address table, so index i
    // pairs each label with its address.
    for (size_t i = 0; i < ContactLabels.size(); ++i)
        ContactLabels[i]->setText(QString::fromLatin1(kContactAddresses[i]));
}

void TfrmAbout::FormShow() {
    TfrmBase::FormShow();
    Version->setText(QStringLiteral("Version ") + AppInfo.Version + QStringLiteral(" - ") + AppInfo.BuildDate);
}

bool TfrmAbout::FormKeyDown(QKeyEvent* event) {
    // Only Escape is handled here; any other key returns false, unhandled.
    if (event->key() != Qt::Key_Escape) return false;
    close();
    return true;
}

QString TfrmAbout::MailLink(const QString& address) {
    // The subject's spaces are already written as %20.
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=glossavan%20QX%20Question");
}

void TfrmAbout::SendEmail(QLabel* Sender) {
    // Handed to the user's mail program; when there is none, the user is told so.
    OpenOrReport(QUrl(MailLink(Sender->text()), QUrl::TolerantMode),
                 QStringLiteral("Problem Opening A New Email To '") + Sender->text() + QStringLiteral("'."));
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    for (QLabel* label : ContactLabels) {
        if (watched != label) continue;
        bool chosen = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            chosen = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            chosen = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        // Any other event on a contact label is not consumed: break ends the search and hands the
        // event to the base filter.
        if (!chosen) break;
        // prompts::guard shows a failure of SendEmail instead of letting it escape the event
        // filter, and the event counts as consumed either way.
        prompts::guard([&] { SendEmail(label); });
        return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

void miHelpAboutClick(QWidget* owner) {
    // The unique_ptr frees the dialog once the modal run returns.
    std::unique_ptr<TfrmAbout> about(CreateForm<TfrmAbout>(owner));
    prompts::prompter().showModal(about.get());
}
