#include "exchange/importbase.h"

#include <algorithm>
#include <map>

#include "database/bulksession.h"
#include "database/configrec.h"
#include "database/dupindex.h"
#include "database/global.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "platform/prompts/prompts.h"
#include "workspace/expressionpaste.h"
#include "workspace/formeditmemo.h"
#include "workspace/formlanguagematchup.h"

namespace {

bool lessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

TBaseImport::TBaseImport(const QString& FileName) : FileName(FileName) {}

TBaseImport::~TBaseImport() = default;

TfrmLanguageMatchup& TBaseImport::MatchUp() {
    if (!matchUp_) matchUp_.reset(CreateForm<TfrmLanguageMatchup>(nullptr));
    return *matchUp_;
}

void TBaseImport::DoImport(QStringList& Selected, int ImportToGlosNum, const TImportStatusCallBack& Callback) {
    this->ImportToGlosNum = ImportToGlosNum;
    BeforeImport();
    std::sort(Selected.begin(), Selected.end(), lessNoCase);
    AbortRequested = false;
    while (!GetEofGlossaries() && !AbortRequested) {
        GlosName = GetGlosName();
        if (std::binary_search(Selected.cbegin(), Selected.cend(), GlosName, lessNoCase)) {
            if (Callback) Callback(GlosName, 0);
            Languages.Clear();
            LoadLanguages();
            SaveGlossary();
            ImportExpressions(Callback);
        }
        NextGlossary();
    }
    ShowErrors();
}

// One change for all the glossary's rows. What was saved stays when the run is
// stopped or fails part-way; a failing row's own statement is undone by SQLite.
// A new glossary's table, which no window shows yet, is filled without its
// sort-key indexes, and each is built once from all its rows at the end: both
// inside the session, so the file never holds the table without them (a run
// killed on the way leaves it as it was, and an index that cannot be built
// again undoes the session).
void TBaseImport::ImportExpressions(const TImportStatusCallBack& Callback) {
    sql::Connection& conn = *g_DBConn;
    TBulkSession session(*ExpTable);
    QStringList rebuild;
    if (ImportToGlosNum == -1) {
        for (int slot : plan_.langSlots) {
            conn.exec(QStringLiteral("drop index ") + ExpTable->SortIndexName(slot));
            rebuild << ExpTable->SortIndexSQL(slot);
        }
    }
    const auto finish = [&] {
        for (const QString& statement : rebuild) conn.exec(statement);
        session.commit();
    };
    try {
        int n = 0;
        while (!GetEofExpressions() && !AbortRequested) {
            ++n;
            if (Callback) Callback(GlosName, n);
            Expressions.Clear();
            if (LoadExpressions()) SaveExpressions();
            NextExpression();
        }
    } catch (...) {
        try {
            finish();
        } catch (...) {
            // The error under way is the one to report.
        }
        throw;
    }
    finish();
}

void TBaseImport::SaveGlossary() {
    TGlosTable glos;
    if (ImportToGlosNum == -1) {
        glos.SelectAll();
        glos.DataSet->append();
        glos.SetValue(QStringLiteral("cGlosName"), GlosName);
        for (int i = 1; i <= kLanguageSlots; ++i)
            if (TGlosTable::IsLanguageInUse(Languages[i])) glos.SetValue(SlotColumn("cLang", i), Languages[i]);
        glos.DataSet->post();
    } else {
        if (!glos.SelectOneGlos(ImportToGlosNum)) throw EImportError(QStringLiteral("Import To Glossary Not Found"));
        TfrmLanguageMatchup& matchUp = MatchUp();
        matchUp.TargetTable = &glos;
        for (int i = 1; i <= kLanguageSlots; ++i) matchUp.FromLanguages[size_t(i - 1)] = Languages[i];
        const int result = prompts::prompter().showModal(&matchUp);
        matchUp.TargetTable = nullptr;
        if (result != mrOk) throw EImportError(QStringLiteral("Import Aborted"));
        AddNewLanguages(glos, matchUp.Matches);
    }
    const int glosNum = int(glos.GetValue(QStringLiteral("iGlosNum")).toLongLong());

    ExpTable.reset();
    ExpTable = std::make_unique<TExpTable>(glosNum);

    // Which source entry fills which slot, settled once for all the rows.
    std::map<int, int> sourceOf;  // destination slot -> source entry
    if (ImportToGlosNum == -1) {
        for (int i = 1; i <= kLanguageSlots; ++i)
            if (TGlosTable::IsLanguageInUse(Languages[i])) sourceOf[i] = i;
    } else {
        for (const TLanguageMatch& m : MatchUp().Matches)
            if (m.HasSource()) sourceOf[m.DestSlot] = m.SourceSlot;
    }
    plan_ = TRowPlan{};
    plan_.table = ExpTable->GetTableName();
    plan_.langSlots = ExpTable->ActiveSlots();
    QStringList marks;
    for (int slot : plan_.langSlots) {
        plan_.columns << SlotColumn("cExp", slot) << SlotColumn("cSort", slot);
        marks << QStringLiteral("?") << QStringLiteral("?");
        const auto it = sourceOf.find(slot);
        plan_.sources.push_back(it == sourceOf.end() ? 0 : it->second);
    }
    plan_.sql = QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(plan_.table, plan_.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    values_.assign(size_t(plan_.columns.size()), QVariant());

    ruleStartsLatin1_.reset();
    ruleStartsOther_.clear();
    for (const TSortConfRec& rule : aSortConf) {
        if (rule.FromString.isEmpty()) continue;
        const char16_t c = rule.FromString.front().unicode();
        if (c < 256)
            ruleStartsLatin1_.set(c);
        else
            ruleStartsOther_.push_back(c);
    }
}

// The key StringToSortString gives, found faster for the many texts that no rule
// touches: a text holding no rule's first character only has a to z upper-cased.
QString TBaseImport::SortKey(const QString& text) const {
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    bool lower = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 256 ? ruleStartsLatin1_.test(c)
                    : std::find(ruleStartsOther_.begin(), ruleStartsOther_.end(), c) != ruleStartsOther_.end())
            return TSortConfTable::StringToSortString(text);
        lower = lower || (c >= u'a' && c <= u'z');
    }
    if (!lower) return text;
    QString key = text;
    QChar* q = key.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = q[i].unicode();
        if (c >= u'a' && c <= u'z') q[i] = QChar(c - 32);
    }
    return key;
}

// A row goes in as a post of the expressions table would put it (an empty text
// as one blank, with the sort keys; left out when the duplicate check finds an
// equal row), but straight through the connection: the duplicate index is told
// of it, and the table's writes are counted, so every view of the glossary
// reads it afresh.
void TBaseImport::SaveExpressions() {
    if (plan_.langSlots.isEmpty()) return;
    sql::Connection& conn = *g_DBConn;
    texts_.clear();
    for (size_t k = 0; k < plan_.sources.size(); ++k) {
        QString text = plan_.sources[k] ? Expressions[plan_.sources[k]] : QString();
        if (text.isEmpty()) text = QStringLiteral(" ");
        values_[2 * k + 1] = SortKey(text);
        values_[2 * k] = text;
        texts_ << std::move(text);
    }
    if (Configuration.CheckForDuplicateExpressions &&
        DupIndex::For(conn, plan_.table, plan_.langSlots).HasDuplicate(texts_, std::nullopt))
        return;
    {
        sql::Connection::RowWrite writing(conn, plan_.table);
        sql::StatementLease st = conn.prepare(plan_.sql);
        for (size_t i = 0; i < values_.size(); ++i) st->bind(int(i) + 1, values_[i], sql::FieldType::String);
        st->run();
    }
    sql::RowChange change{sql::RowChange::Insert, conn.lastInsertRowId(), &plan_.columns, nullptr, &values_};
    conn.notifyRowWritten(plan_.table, change);
}

void TBaseImport::ShowErrors() {
    if (Errors.isEmpty()) return;
    ShowTextInViewer(Errors.join(QLatin1Char('\n')));
}
