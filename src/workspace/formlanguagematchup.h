#pragma once
// The language match-up window: before expressions or glossaries are pasted or
// imported into a glossary, the user decides which source language goes into
// which language slot of the destination. The twelve source slots stand beside
// the twelve destination slots; source languages can be moved up and down and
// removed. On OK the window hands back one line per destination slot
// ("02-French=01-English") and the same match-up as records, which callers use
// (a language name may itself hold "=").

#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <array>
#include <vector>

#include "database/langslots.h"
#include "workspace/formbase.h"

class TGlosTable;

// What goes into one destination slot.
struct TLanguageMatch {
    int DestSlot = 0;          // 1 to 12
    QString DestName;          // the destination's language; empty when the slot is free
    bool NewLanguage = false;  // the slot is free: the source language is to be added there
    int SourceSlot = 0;        // 1 to 12: the source slot put at this position
    QString SourceName;        // as the caller gave it; empty when the user removed it
    // Whether a source language goes into the slot at all.
    bool HasSource() const;
};

class TfrmLanguageMatchup : public TfrmBase {
    Q_OBJECT
public:
    static inline const QString kNewLanguage = QStringLiteral("** New Language **");
    static inline const QString kNoFromLanguage = QStringLiteral("You Need To Have At Least One From Language.");

    QLabel* Label1 = nullptr;
    QListWidget* lbFromLanguages = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lbToLanguages = nullptr;
    QToolButton* btnMoveLanguageUp = nullptr;
    QToolButton* btnMoveLanguageDown = nullptr;
    QToolButton* btnDeleteLanguage = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The source glossary's language names by slot (index 0 is slot 1), blank or
    // empty for a free slot. Set by the caller before each showing.
    std::array<QString, kLanguageSlots> FromLanguages;
    // Positioned on the destination glossary; its language fields are read from the
    // current row at each showing, so the caller re-reads the row just before. Not owned.
    TGlosTable* TargetTable = nullptr;

    // The result of the last OK: one line per destination slot, and the same as records.
    QStringList MatchupList;
    std::vector<TLanguageMatch> Matches;

    void MoveLanguageUp();
    void MoveLanguageDown();
    void DeleteLanguage();
    // Refuses when no source language is left; otherwise stores the result and closes with OK.
    void btnOKClick();

protected:
    explicit TfrmLanguageMatchup(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormShow() override;

private:
    // A source item: the slot it came from and its language (empty once removed).
    struct TSource {
        int Slot = 0;
        QString Name;
    };
    static QString ItemText(int slot, const QString& name);
    void ShowSource(int position);
    void MoveLanguage(int step);
    // The position of the selected source item; -1 when none.
    int SelectedSource() const;
    // Selects the destination item beside the selected source item (none when none).
    void AlignDestination();

    std::array<TSource, kLanguageSlots> sources_;
    std::array<TLanguageMatch, kLanguageSlots> destinations_;  // destination side, source side empty
};
