#include "exchange/exportbase.h"

#include "database/langslots.h"
#include "platform/sql/dataset.h"
#include "platform/sql/errors.h"

namespace {

// Frees what a step made on every way out of it.
template <class T>
struct Release {
    std::unique_ptr<T>& held;
    ~Release() { held.reset(); }
};

}  // namespace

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

std::optional<std::string_view> TBaseExport::Text(size_t k) const {
    return texts_->text(k);
}

void TBaseExport::DoExport(const QStringList& GlosNums, const TExportStatusCallBack& Callback) {
    AbortRequested = false;
    GlosTable = std::make_unique<TGlosTable>();
    const Release<TGlosTable> freeGlos{GlosTable};
    GlosCount = 0;
    for (const QString& entry : GlosNums) {
        ++GlosCount;
        if (AbortRequested) break;
        bool ok = false;
        const int glosNo = entry.toInt(&ok, 10);
        if (!ok)
            throw sql::DatabaseError(QStringLiteral("'") + entry + QStringLiteral("' is not a valid integer value"));
        GlosTable->SelectOneGlos(glosNo);
        if (GlosTable->DataSet->isEmpty() || GlosTable->GetNumberOfLanguages() <= 0) continue;
        ExportGlossary(Callback);
        if (!AbortRequested) AfterAllExpressionsWritten();
    }
}

void TBaseExport::ExportGlossary(const TExportStatusCallBack& Callback) {
    const Release<TExpTable> freeExp{expTable_};
    const Release<sql::CellTexts> freeTexts{texts_};
    slots_.clear();
    for (int n = 1; n <= kLanguageSlots; ++n)
        if (TGlosTable::IsLanguageInUse(GlosTable->GetValue(SlotColumn("cLang", n)))) slots_ << n;

    expTable_ = std::make_unique<TExpTable>(GlosTable->GetValue(QStringLiteral("iGlosNum")).toInt());
    expTable_->SelectAll();
    sql::Dataset& rows = *expTable_->DataSet;
    std::vector<int> fields;
    for (int n : slots_) fields.push_back(rows.fieldByName(SlotColumn("cExp", n)).index());
    texts_ = rows.cellTexts(fields);

    WriteGlossary();
    WriteLanguages();
    const QString name = GlosName();
    ExpCount = 0;
    // The rows are read by position, ahead in bulk: the dataset itself does not move.
    for (int row = 0, count = rows.recordCount(); row < count && !AbortRequested; ++row) {
        ++ExpCount;
        if (Callback) Callback(name, GlosCount, ExpCount);
        texts_->read(row);
        WriteExpressions();
    }
}
