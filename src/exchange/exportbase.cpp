/*
 * Runs the export loop shared by the writers. DoExport selects each chosen glossary in turn.
 * ExportGlossary then collects the glossary's language slots in use, spools its expressions into a
 * TExportRows, and calls the writer's WriteGlossary, WriteLanguages and, once per row,
 * WriteExpressions. The tables and the row reader live in members so the hooks can read them.
 * Release objects empty those members whenever a step ends, normally or by exception.
 */
#include "exchange/exportbase.h"

#include "database/dbroutines.h"
#include "database/global.h"
#include "database/langslots.h"
#include "platform/os/os.h"
#include "platform/sql/errors.h"

namespace {

// Frees what a step made on every way out of it.
template <class T>
struct Release {
    std::unique_ptr<T>& held;
    // Resets the member rather than destroying it, so it starts empty for the next glossary or
    // run.
    ~Release() { held.reset(); }
};

}  // namespace

// Measures each character's UTF-8 size, treating a valid surrogate pair as one character so it is
// never split, and stops before the first one that would pass the limit. For example, 'aé€' with 4
// bytes: 1 + 2 fit, '€' needs 3 more, so the result is 'aé'.
QString CutToUtf8Bytes(const QString& text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const qsizetype size = text.mid(i, length).toUtf8().size();
        if (used + size > bytes) break;
        used += size;
        i += length;
    }
    return text.left(i);
}

TBaseExport::TBaseExport(const QString& FileName) : FileName(FileName) {}

TBaseExport::~TBaseExport() = default;

void TBaseExport::AfterAllExpressionsWritten() {
    GlossaryWritten = true;
}

void TBaseExport::Finish() {
    // Set before FinishOutput runs, so a finish that throws is never attempted again.
    if (finished_) return;
    finished_ = true;
    FinishOutput();
}

QString TBaseExport::GlosName() const {
    return GlosTable->GetValue(QStringLiteral("cGlosName")).toString();
}

QString TBaseExport::LanguageName(int k) const {
    return GlosTable->GetValue(SlotColumn("cLang", slots_.at(k))).toString();
}

std::function<void()> TBaseExport::WhileSaving(const QString& fileName) const {
    if (!Saving) return {};
    return [saving = Saving, fileName] { saving(fileName); };
}

void TBaseExport::DoExport(const QStringList& GlosNums, const TExportStatusCallBack& Callback) {
    // Clears a stop left from an earlier run so that a rerun proceeds.
    AbortRequested = false;
    GlosTable = std::make_unique<TGlosTable>();
    GlosTable->StoredNames = true;  // the file gets the names as the database holds them
    const Release<TGlosTable> freeGlos{GlosTable};
    GlosCount = 0;
    for (const QString& entry : GlosNums) {
        // Counted before the stop and skip checks, so progress numbers follow positions in the
        // list even when glossaries are skipped.
        ++GlosCount;
        if (AbortRequested) break;
        bool ok = false;
        const qint64 glosNo = entry.toLongLong(&ok, 10);
        // A non-decimal entry ends the whole export; glossaries already written stay in the
        // output.
        if (!ok)
            throw sql::DatabaseError(QStringLiteral("'") + entry + QStringLiteral("' is not a valid integer value"));
        GlosTable->SelectOneGlos(glosNo);
        // A glossary that was not found, or has no language in use, gets no writer call at all.
        if (GlosTable->DataSet->isEmpty() || GlosTable->GetNumberOfLanguages() <= 0) continue;
        ExportGlossary(Callback);
        // Only a glossary whose every row was written marks the output as worth keeping.
        if (!AbortRequested) AfterAllExpressionsWritten();
    }
}

void TBaseExport::ExportGlossary(const TExportStatusCallBack& Callback) {
    const Release<TExpTable> freeExp{expTable_};
    const Release<TExportRows> freeRows{rows_};
    slots_.clear();
    // Kept in ascending slot order, so a writer's column k is slot slots_[k].
    for (int n = 1; n <= kLanguageSlots; ++n)
        if (TGlosTable::IsLanguageInUse(GlosTable->GetValue(SlotColumn("cLang", n)))) slots_ << n;

    expTable_ = std::make_unique<TExpTable>(GlosTable->GetValue(QStringLiteral("iGlosNum")).toLongLong());
    QStringList columns;
    for (int n : slots_) columns << SlotColumn("cExp", n);
    // The rows in the expressions table's default order (the order of its SelectAll).
    rows_ = std::make_unique<TExportRows>(*g_DBConn, expTable_->GetTableName(), expTable_->GetOrderByField(), columns,
                                          os::privateTempDir());

    WriteGlossary();
    WriteLanguages();
    const QString name = CutName(GlosName());  // as the progress shows it
    ExpCount = 0;
    // The stop is checked before each row; a stopped glossary stays partial and never reaches
    // AfterAllExpressionsWritten.
    for (int row = 0, count = rows_->count(); row < count && !AbortRequested; ++row) {
        ++ExpCount;
        // Progress is reported before the row is read and written.
        if (Callback) Callback(name, GlosCount, ExpCount);
        rows_->read(row);
        WriteExpressions();
    }
}
