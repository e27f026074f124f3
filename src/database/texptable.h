#pragma once
// The expressions table of one glossary (EXP followed by the glossary number):
// a number, and a text and its sort key for each of the twelve language slots.
// Rows are listed by key and read in pages, so a glossary of a million
// expressions opens, scrolls and posts without reading it whole.

#include <memory>
#include <optional>
#include <stdexcept>

#include "database/tbasetable.h"

class TGlosTable;

// Raised instead of a message when a duplicate is posted with RaiseOnDuplicate set.
class EDuplicatesNotAllowed : public std::runtime_error {
public:
    EDuplicatesNotAllowed() : std::runtime_error("Duplicate Expressions Not Allowed") {}
};

// "Glossary Number <n> Not Found": a glossary number without its row in GLOS.
QString GlossaryNotFoundMessage(qint64 GlosNo);

class TExpTable : public TBaseTable {
public:
    // Fails with "Glossary Number <n> Not Found" and the silent abort when the glossary does not exist.
    explicit TExpTable(qint64 GlosNo);
    ~TExpTable() override;

    qint64 GlosNum = 0;
    std::unique_ptr<TGlosTable> GlosTable;  // positioned on this glossary's row
    bool RaiseOnDuplicate = false;

    // ---- storage
    QString GetTableName() const;
    // Creates the table with all its columns and its primary index, then switches
    // on every slot in use in the given glossary row (cLang<n> fields).
    void CreateTable(const sql::Dataset& glosRow);
    void DropTable();
    void AddLanguage(int Slot);
    void RemoveLanguage(int Slot);
    // The index of a slot's sort keys: its name, and the statement that creates it.
    QString SortIndexName(int Slot) const;
    QString SortIndexSQL(int Slot) const;

    // ---- queries
    // SortLang > 0: by that slot's key; < 0: by the first language of the stored order; 0: by number.
    bool PerformSelect(int SortLang, bool Ascending);
    bool PerformSelect() override;
    bool SelectAll() override;
    // Rows whose key in slot Lang (-1: in any active slot) matches the search text, in the
    // order PerformSelect gives for SortLang and Ascending.
    bool SelectAndSearch(int Lang, const QString& SearchText, bool WholeWord, int SortLang = -1, bool Ascending = true);
    QString CreateExpSQLLike(int Lang, const QString& SearchText, bool WholeWord);
    bool IsDuplicateExpression();
    void SaveLangOrder(const QList<int>& List);
    void RestoreLangOrder();
    QString GetOrderByField();
    bool FindExpNo(qint64 ExpNo);

    // ---- the language slots of the glossary, as its row says now
    bool IsSlotActive(int slot) const;
    QList<int> ActiveSlots() const;
    // Whether the glossary row as read last has other slots in use than the rows were
    // selected with (another window changed its languages meanwhile).
    bool SlotsChangedSinceSelect() const;
    // Whether the glossary's row is still in the file (the index may have deleted it since).
    bool GlossaryExists() const;

    void CustomBeforePost(sql::Dataset& ds) override;

    // ---- undo
    void PerformUndo() override;
    void SaveUndoRecord(TUndoType undoType) override;
    void AddUndoRecordToArray() override;

private:
    // The fields and the order-by part of a select (PerformSelect).
    void DeclareSelect(int SortLang, bool Ascending);
    void RunBatch(const QStringList& statements);
    void ReadActiveSlots();
    // The texts of an entry's fields in its row as the file holds it now (NULL as "");
    // nothing when the row is gone.
    std::optional<QStringList> TextsAsStored(sql::Connection& db, const TUndoRec& entry) const;

    QList<int> active_;  // the slots in use, as the glossary row read last says
    QString dupTag_;
};
