#pragma once
// The frame every import shares: it walks the glossaries of a source, imports
// those the user chose (names compared without letter case), and for each one
// either creates a new glossary with the source's name and languages or pours
// the expressions into an existing glossary after the user has matched the
// languages. Each imported glossary's rows go in through one bulk session,
// committed on every way out, so what was imported before a Cancel or an
// error stays. Reading the source is left to the readers.
//
// Every reader's names pass through here: a glossary or language name longer
// than its field is cut to it, in the list offered and in the import alike,
// and each cut is noted (where the source has the name) among the errors
// shown after the run. A source file that changed since it was opened is
// refused before a run, and one that changed during a run ends it with a
// message in place of success.

#include <QStringList>
#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QVariant>

#include "database/dbroutines.h"
#include "exchange/langorexparray.h"

class TExpTable;
class TBulkSession;
class TfrmLanguageMatchup;
namespace sql {
class Field;
}

// GlosName: the source glossary; ExpNo: 0 when it starts, then the ordinal of the line or row about to be read.
using TImportStatusCallBack = std::function<void(const QString& GlosName, int ExpNo)>;

// A failure of an import with the words for the user.
class EImportError : public std::runtime_error {
public:
    explicit EImportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TBaseImport {
public:
    // The size of a glossary name's and of a language name's field, in characters.
    static constexpr qsizetype kNameFieldSize = kNameSize;

    // Notes the source file's size and time, against which it is checked before and after each run.
    explicit TBaseImport(const QString& FileName);
    virtual ~TBaseImport();
    TBaseImport(const TBaseImport&) = delete;
    TBaseImport& operator=(const TBaseImport&) = delete;

    std::unique_ptr<TExpTable> ExpTable;  // the glossary being filled
    QStringList Errors;                   // shown at the end of a run when not empty
    QString GlosName;                     // the source glossary being imported
    QString FileName;
    qint64 ImportToGlosNum = -1;  // the existing glossary to import into; -1: a new glossary per source glossary
    TLangOrExpArray Languages;
    TLangOrExpArray Expressions;
    bool AbortRequested = false;

    // The language match-up window, made when first needed and kept for the importer's life.
    TfrmLanguageMatchup& MatchUp();

    // Imports the source glossaries whose names are in Selected (sorted by the call). Every one
    // chosen is read and checked before the first is written; each is written with its rows as
    // one change.
    void DoImport(QStringList& Selected, qint64 ImportToGlosNum, const TImportStatusCallBack& Callback);
    // The names LoadAllGlosNames gives, each cut to its field as the import cuts it.
    void ListGlosNames(QStringList& List);
    // `name` cut to kNameFieldSize characters (never between the halves of a character pair).
    static QString FittedName(const QString& name);

    // ---- the reader's part
    virtual void BeforeImport() = 0;
    virtual QString GetGlosName() = 0;
    virtual bool GetEofGlossaries() = 0;
    virtual bool GetEofExpressions() = 0;
    virtual void LoadLanguages() = 0;
    // False when what was read is not an expression (nothing is saved for it).
    virtual bool LoadExpressions() = 0;
    virtual void NextGlossary() = 0;
    virtual void NextExpression() = 0;
    virtual void LoadAllGlosNames(QStringList& List) = 0;
    // Where the source has what was read last, for messages: "in the file '<file>'" unless the reader says better.
    virtual QString Place() const;

protected:
    // For a reader that waits on its source during a run: reports the run's progress again, which lets the
    // window be drawn and its Cancel be pressed; false once the run is to stop.
    bool KeepWaiting();
    void SaveGlossary();
    void SaveExpressions();
    void ShowErrors();
    // The text of entry `Entry` (1 to 12) of the expression just loaded, as UTF-8, valid
    // until the next is read: Expressions[Entry], or straight from a reader that reads UTF-8.
    virtual std::string_view ExpressionText(int Entry);

private:
    // The source file as it was when it was opened: its identity, size and modification time.
    struct TFileStamp {
        bool known = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const TFileStamp&) const = default;
    };
    static TFileStamp StampOf(const QString& path);
    TFileStamp stamp_;
    TImportStatusCallBack status_;  // the run's, and the expression it reported last
    int statusNo_ = 0;
    void CheckChosen(const QStringList& Selected);
    void ImportGlossary(const TImportStatusCallBack& Callback);
    // Into an existing glossary: the user's match of the source's languages to its slots (MatchUp().Matches).
    void MatchLanguages();
    // `name` fitted to its field; a cut is noted in Errors as the `what` at the reader's Place().
    void Fit(QString& name, const QString& what);
    // Throws EImportError when the source file is no longer as it was when it was opened.
    void CheckUnchanged(bool during) const;
    std::unique_ptr<TfrmLanguageMatchup> matchUp_;
    // How each row goes in: every slot in use of the glossary filled (from its source
    // entry, or with nothing), in one INSERT prepared once per glossary.
    struct TRowPlan {
        QString table;
        QString sql;
        QStringList columns;       // cExp<n>, cSort<n> for each slot in use
        QList<int> langSlots;      // the slots in use
        std::vector<int> sources;  // beside langSlots: the entry of Expressions, 0 for none
    };
    TRowPlan plan_;
    // The first characters of the sort rules' From texts, taken when a glossary starts.
    std::bitset<256> ruleStartsLatin1_;
    std::vector<char16_t> ruleStartsOther_;
    std::vector<std::pair<std::string, std::string>> rulesUtf8_;  // the rules' From and To texts
    bool rulesInUtf8_ = true;                                     // false: a rule has no UTF-8 form
    std::string replaced_;
    // Appends the sort key of `text` to `out`.
    void AppendSortKey(std::string_view text, std::string& out);
    bool HasRuleStart(char32_t c) const;
    std::array<QByteArray, kLanguageSlots> converted_;  // the default ExpressionText's texts
    std::string row_;                                   // the row's texts and keys, one after another
    std::vector<std::pair<size_t, size_t>> spans_;      // per column of the INSERT: where its value is in row_
    std::vector<QVariant> values_;
    QStringList texts_;
};
