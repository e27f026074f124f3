/*
 * Pairs each language slot of a source with a slot of the target glossary in a modal dialog.
 * `FormShow` fills the From list from `FromLanguages` and the To list from `TargetTable`'s `cLang`
 * columns, marking unused target slots as new. The user can move or blank the From entries; the To
 * side never changes, and the two lists are kept row-aligned by `AlignDestination`. On OK, each
 * row position pairs `sources_[i]` with `destinations_[i]` in `Matches`, and the shown texts go
 * into `MatchupList`.
 */
#include "workspace/formlanguagematchup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "database/tglostable.h"
#include "platform/prompts/prompts.h"

// A match has a source only when its source name counts as an in-use language.
bool TLanguageMatch::HasSource() const {
    return TGlosTable::IsLanguageInUse(SourceName);
}

namespace {

QToolButton* smallButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(false);
    return button;
}

QListWidget* slotList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    // Single selection is what `SelectedSource` relies on to give one row.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

}  // namespace

TfrmLanguageMatchup::TfrmLanguageMatchup(QWidget* parent)
    : TfrmBase(parent, QStringLiteral("frmLanguageMatchup"), TPosition::poScreenCenter) {
    setWindowTitle(QStringLiteral("Language Matchup"));
    SetSingleBorder(463, 341);
    StatusBar1->HideUntilUsed();

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* lists = new QGridLayout;
    Label1 = new QLabel(QStringLiteral("From Languages"), ClientArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    lbFromLanguages = slotList(ClientArea, "lbFromLanguages");
    Label1->setBuddy(lbFromLanguages);
    Label2 = new QLabel(QStringLiteral("To Languages"), ClientArea);
    Label2->setObjectName(QStringLiteral("Label2"));
    lbToLanguages = slotList(ClientArea, "lbToLanguages");
    Label2->setBuddy(lbToLanguages);

    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    btnMoveLanguageUp = smallButton(ClientArea, "btnMoveLanguageUp", QStyle::SP_ArrowUp, "Move Language Up");
    btnMoveLanguageDown = smallButton(ClientArea, "btnMoveLanguageDown", QStyle::SP_ArrowDown, "Move Language Down");
    btnDeleteLanguage = smallButton(ClientArea, "btnDeleteLanguage", QStyle::SP_TrashIcon, "Delete Language");
    moves->addWidget(btnMoveLanguageUp);
    moves->addWidget(btnMoveLanguageDown);
    moves->addSpacing(12);
    moves->addWidget(btnDeleteLanguage);
    moves->addStretch(1);

    lists->addWidget(Label1, 0, 0);
    lists->addWidget(Label2, 0, 2);
    lists->addWidget(lbFromLanguages, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(lbToLanguages, 1, 2);
    // The two lists share the extra width equally; the button column keeps its natural width.
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    layout->addLayout(lists, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK"), ClientArea);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setToolTip(QStringLiteral("Close Windows And Save The Changes"));
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    btnCancel =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancel"), ClientArea);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel Language Matchup"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnMoveLanguageUp, &QToolButton::clicked, this, [this] { MoveLanguageUp(); });
    connect(btnMoveLanguageDown, &QToolButton::clicked, this, [this] { MoveLanguageDown(); });
    connect(btnDeleteLanguage, &QToolButton::clicked, this, [this] { DeleteLanguage(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TfrmLanguageMatchup::FormCreate() {
    TfrmBase::FormCreate();
    // `FromLanguages` is read only in `FormShow`, so values set after this clearing are what the
    // lists show.
    MatchupList.clear();
    Matches.clear();
    FromLanguages.fill(QString());
}

QString TfrmLanguageMatchup::ItemText(int slot, const QString& name) {
    // Example: slot 3 and "French" give "03-French".
    return QStringLiteral("%1-").arg(slot, 2, 10, QLatin1Char('0')) + name;
}

void TfrmLanguageMatchup::FormShow() {
    TfrmBase::FormShow();
    lbFromLanguages->clear();
    lbToLanguages->clear();
    for (int i = 0; i < kLanguageSlots; ++i) {
        const int slot = i + 1;
        // Each row remembers its original slot, so after moves the match can tell where a language
        // came from.
        sources_[i] = {slot, FromLanguages[i]};
        lbFromLanguages->addItem(ItemText(slot, FromLanguages[i]));

        TLanguageMatch& dest = destinations_[i];
        dest = TLanguageMatch{};
        dest.DestSlot = slot;
        // Without a target table, every destination slot is treated as new.
        const QVariant name = TargetTable ? TargetTable->GetValue(SlotColumn("cLang", slot)) : QVariant();
        dest.NewLanguage = !TGlosTable::IsLanguageInUse(name);
        if (!dest.NewLanguage) dest.DestName = name.toString();
        lbToLanguages->addItem(ItemText(slot, dest.NewLanguage ? kNewLanguage : dest.DestName));
    }
}

void TfrmLanguageMatchup::ShowSource(int position) {
    const TSource& source = sources_[position];
    lbFromLanguages->item(position)->setText(ItemText(source.Slot, source.Name));
}

int TfrmLanguageMatchup::SelectedSource() const {
    const QListWidgetItem* item = lbFromLanguages->currentItem();
    // Gives -1 when there is no current item, or when the current item is not selected.
    return item && item->isSelected() ? lbFromLanguages->row(item) : -1;
}

// The To list follows the From selection row for row, so the pair being moved stays visible.
void TfrmLanguageMatchup::AlignDestination() {
    const int row = SelectedSource();
    if (row < 0) {
        lbToLanguages->setCurrentRow(-1);
        lbToLanguages->clearSelection();
    } else {
        lbToLanguages->setCurrentRow(row);
    }
}

void TfrmLanguageMatchup::MoveLanguage(int step) {
    const int from = SelectedSource();
    const int to = from + step;
    // Moving the top row up or the bottom row down only realigns; example: row 0 with step -1
    // gives -1, which is refused.
    if (from >= 0 && to >= 0 && to < kLanguageSlots) {
        // Slot and name move together, so a row keeps the slot it came from.
        std::swap(sources_[from], sources_[to]);
        ShowSource(from);
        ShowSource(to);
        lbFromLanguages->setCurrentRow(to);
    }
    AlignDestination();
}

void TfrmLanguageMatchup::MoveLanguageUp() {
    MoveLanguage(-1);
}

void TfrmLanguageMatchup::MoveLanguageDown() {
    MoveLanguage(+1);
}

void TfrmLanguageMatchup::DeleteLanguage() {
    const int row = SelectedSource();
    if (row >= 0) {
        // The name is cleared but the slot stays, so the row remains as an unused source.
        sources_[row].Name.clear();
        ShowSource(row);
    }
    AlignDestination();
}

void TfrmLanguageMatchup::btnOKClick() {
    // Checked before any list is rebuilt: at least one source must name a language in use.
    if (std::none_of(sources_.begin(), sources_.end(),
                     [](const TSource& s) { return TGlosTable::IsLanguageInUse(s.Name); }))
        prompts::Refuse(kNoFromLanguage);
    MatchupList.clear();
    Matches.clear();
    for (int i = 0; i < kLanguageSlots; ++i) {
        // Pairing is by position: row i of the From list goes to destination slot i+1.
        TLanguageMatch match = destinations_[i];
        match.SourceSlot = sources_[i].Slot;
        match.SourceName = sources_[i].Name;
        // Example entry: "02-French=01-German".
        MatchupList << lbFromLanguages->item(i)->text() + QLatin1Char('=') + lbToLanguages->item(i)->text();
        Matches.push_back(match);
    }
    SetModalResult(mrOk);
}
