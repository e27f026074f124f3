#pragma once
// The export framework: one loop over the chosen glossaries that selects each
// glossary, skips those without languages, walks its expressions in their
// default order, reports progress before every expression and honours a stop
// request. What is written, and where, belongs to the writers (text file,
// workbook, documents), which implement the four hooks and finish().

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "database/texptable.h"
#include "database/tglostable.h"

#include "exchange/exportrows.h"

// A writer's failure; the text is what the user is told after "Export Failed!".
class EExportError : public std::runtime_error {
public:
    explicit EExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Cuts `text` to at most `bytes` bytes of UTF-8, between characters.
QString CutToUtf8Bytes(const QString& text, qsizetype bytes);

// Progress: the glossary's name, its place among the chosen ones (from 1) and
// the place of the expression about to be written within it (from 1).
using TExportStatusCallBack = std::function<void(const QString& GlosName, int GlosNo, int ExpNo)>;
// Saving: called when a file of the output begins to be saved (a workbook put
// together, a document compressed), and every so often until it is, with the
// file's name.
using TExportSavingCallBack = std::function<void(const QString& FileName)>;

class TBaseExport {
public:
    explicit TBaseExport(const QString& FileName);
    // Never throws: output that was never finished is thrown away (a file under
    // a temporary name is removed; an existing target stays as it was).
    virtual ~TBaseExport();
    TBaseExport(const TBaseExport&) = delete;
    TBaseExport& operator=(const TBaseExport&) = delete;

    // Exports the glossaries of `GlosNums` (glossary numbers in decimal), in
    // that order. May run again after a failure, continuing the same output.
    // Raises what a table or a writer raises.
    void DoExport(const QStringList& GlosNums, const TExportStatusCallBack& Callback);

    // Completes the output (flushes, closes, saves, puts it in place) and
    // throws saying why when that fails; to be called before success is
    // announced. Once done (or failed), later calls do nothing.
    void Finish();
    bool Finished() const { return finished_; }

    const QString FileName;
    bool GlossaryWritten = false;  // a glossary was written completely, in this run or an earlier one
    bool AbortRequested = false;   // the stop request, read before each glossary and each expression
    TExportSavingCallBack Saving;  // may be empty
    int GlosCount = 0;
    int ExpCount = 0;

protected:
    virtual void WriteGlossary() = 0;
    virtual void WriteLanguages() = 0;
    virtual void WriteExpressions() = 0;
    // Marks the glossary as written; a writer that overrides it calls this first.
    virtual void AfterAllExpressionsWritten();
    // What Finish() does for the writer.
    virtual void FinishOutput() = 0;

    // ---- what the hooks read
    // The glossary being exported (its row in GlosTable).
    std::unique_ptr<TGlosTable> GlosTable;
    QString GlosName() const;
    // The language slots in use, in slot order 1 to 12, and their names as stored.
    const QList<int>& Slots() const { return slots_; }
    QString LanguageName(int k) const;  // k-th slot in use, from 0
    // What a writer hands its file's saving so that Saving hears of it (nothing when Saving is empty).
    std::function<void()> WhileSaving(const QString& fileName) const;
    // The k-th slot's text (UTF-8) of the expression being written; nullopt for NULL.
    std::optional<std::string_view> Text(size_t k) const { return rows_->text(k); }

private:
    void ExportGlossary(const TExportStatusCallBack& Callback);

    QList<int> slots_;
    std::unique_ptr<TExpTable> expTable_;
    std::unique_ptr<TExportRows> rows_;
    bool finished_ = false;
};
