#include "exchange/importbase.h"

#include <sys/stat.h>

#include <QFile>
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

// While indexes are built from all of a table's rows. SQLite sorts the keys in
// pieces on worker threads, but only when the pieces may go to temporary files
// (the connection keeps them in memory otherwise); the page cache, kept small,
// bounds each piece. Each setting is put back as it was.
class TIndexBuildSettings {
public:
    explicit TIndexBuildSettings(sql::Connection& conn) : conn_(conn) {
        for (const Setting& s : kSettings) {
            try {
                qint64 before = 0;
                {
                    sql::StatementLease st = conn_.prepare(QStringLiteral("PRAGMA ") + QLatin1String(s.name));
                    if (!st->step()) continue;
                    before = st->columnInt(0);
                }
                conn_.exec(QStringLiteral("PRAGMA %1=%2").arg(QLatin1String(s.name)).arg(s.value));
                saved_.emplace_back(s.name, before);
            } catch (const sql::DatabaseError&) {
                // Refused (temporary storage cannot change while a temporary table is in use): sorted as before.
            }
        }
    }
    ~TIndexBuildSettings() {
        for (const auto& [name, value] : saved_) {
            try {
                conn_.exec(QStringLiteral("PRAGMA %1=%2").arg(QLatin1String(name)).arg(value));
            } catch (const sql::DatabaseError&) {
                // Only how the connection sorts and caches: nothing to report.
            }
        }
    }
    TIndexBuildSettings(const TIndexBuildSettings&) = delete;
    TIndexBuildSettings& operator=(const TIndexBuildSettings&) = delete;

private:
    struct Setting {
        const char* name;
        qint64 value;
    };
    static constexpr Setting kSettings[] = {{"temp_store", 1}, {"threads", 4}, {"cache_size", -4096}};
    sql::Connection& conn_;
    std::vector<std::pair<const char*, qint64>> saved_;
};

}  // namespace

TBaseImport::TBaseImport(const QString& FileName) : FileName(FileName), stamp_(StampOf(FileName)) {}

TBaseImport::TFileStamp TBaseImport::StampOf(const QString& path) {
    struct stat st {};
    TFileStamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return stamp;
    stamp.known = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.seconds = qint64(st.st_mtim.tv_sec);
    stamp.nanoseconds = qint64(st.st_mtim.tv_nsec);
    return stamp;
}

QString TBaseImport::Place() const {
    return QStringLiteral("in the file '%1'").arg(FileName);
}

QString TBaseImport::FittedName(const QString& name) {
    return CutName(name);
}

void TBaseImport::ListGlosNames(QStringList& List) {
    LoadAllGlosNames(List);
    for (QString& name : List) name = FittedName(name);
}

void TBaseImport::Fit(QString& name, const QString& what) {
    if (name.size() <= kNameFieldSize) return;
    const QString fitted = FittedName(name);
    Errors << QStringLiteral("The %1 %2 is %3 characters long: only its first %4 characters were kept.")
                  .arg(what, Place())
                  .arg(name.size())
                  .arg(fitted.size());
    name = fitted;
}

void TBaseImport::CheckUnchanged(bool during) const {
    if (StampOf(FileName) == stamp_) return;
    if (during)
        throw EImportError(QStringLiteral("The file '%1' changed while it was being imported: what was imported "
                                          "from it may be incomplete or mixed.\r\rCheck the glossaries imported, and "
                                          "import the file again once no other program is writing it.")
                               .arg(FileName));
    throw EImportError(QStringLiteral("The file '%1' has changed since its glossaries were listed: nothing was "
                                      "imported.\r\rChoose the file again to import it as it is now.")
                           .arg(FileName));
}

TBaseImport::~TBaseImport() = default;

TfrmLanguageMatchup& TBaseImport::MatchUp() {
    if (!matchUp_) matchUp_.reset(CreateForm<TfrmLanguageMatchup>(nullptr));
    return *matchUp_;
}

void TBaseImport::DoImport(QStringList& Selected, qint64 ImportToGlosNum, const TImportStatusCallBack& Callback) {
    this->ImportToGlosNum = ImportToGlosNum;
    CheckUnchanged(false);
    std::sort(Selected.begin(), Selected.end(), lessNoCase);
    AbortRequested = false;
    Errors.clear();
    status_ = Callback;
    statusNo_ = 0;
    CheckChosen(Selected);
    BeforeImport();
    while (!GetEofGlossaries() && !AbortRequested) {
        GlosName = GetGlosName();
        if (std::binary_search(Selected.cbegin(), Selected.cend(), FittedName(GlosName), lessNoCase)) {
            Fit(GlosName, QStringLiteral("glossary name"));
            if (Callback) Callback(GlosName, 0);
            Languages.Clear();
            const bool stopping = AbortRequested;
            LoadLanguages();
            // Stopped while a reader waited on its source (KeepWaiting): nothing of this glossary is read to save.
            if (AbortRequested && !stopping) break;
            for (int i = 1; i <= kLanguageSlots; ++i)
                Fit(Languages[i],
                    QStringLiteral("name of language %1 of the glossary '%2'")
                        .arg(i)
                        .arg(GlosName.size() > 50 ? GlosName.left(50) + QStringLiteral("...") : GlosName));
            ImportGlossary(Callback);
            CheckUnchanged(true);
        }
        NextGlossary();
    }
    CheckUnchanged(true);
    ShowErrors();
}

// The chosen glossaries walked as the run walks them, before anything is
// written: a source that cannot be read, or a glossary that the glossaries
// table would refuse (a blank name, a language twice), stops the run with
// nothing imported.
void TBaseImport::CheckChosen(const QStringList& Selected) {
    if (ImportToGlosNum != -1) {
        TGlosTable glos;
        if (!glos.SelectOneGlos(ImportToGlosNum)) throw EImportError(QStringLiteral("Import To Glossary Not Found"));
    }
    for (BeforeImport(); !GetEofGlossaries() && !AbortRequested; NextGlossary()) {
        GlosName = FittedName(GetGlosName());
        if (!std::binary_search(Selected.cbegin(), Selected.cend(), GlosName, lessNoCase)) continue;
        Languages.Clear();
        LoadLanguages();
        if (ImportToGlosNum != -1) continue;  // the user maps the languages
        std::array<QVariant, kLanguageSlots> languages;
        for (int i = 1; i <= kLanguageSlots; ++i) languages[size_t(i - 1)] = FittedName(Languages[i]);
        TGlosTable::CheckNameAndLanguages(GlosName, languages);
    }
}

// The glossary and all its rows are one change: a run killed on the way leaves
// no trace of it. What was saved stays when the run is stopped or fails
// part-way; a failing row's own statement is undone by SQLite. A new
// glossary's table, which no window shows yet, is filled without its sort-key
// indexes, and each is built once from all its rows at the end, inside the
// change, so the file never holds the table without them (an index that cannot
// be built again undoes the glossary).
void TBaseImport::ImportGlossary(const TImportStatusCallBack& Callback) {
    if (ImportToGlosNum != -1) MatchLanguages();
    sql::Connection& conn = *g_DBConn;
    sql::ChangeScope glossary(conn);
    SaveGlossary();
    TBulkSession session(*ExpTable);
    QStringList rebuild;
    if (ImportToGlosNum == -1) {
        for (int slot : plan_.langSlots) {
            conn.exec(QStringLiteral("drop index ") + ExpTable->SortIndexName(slot));
            rebuild << ExpTable->SortIndexSQL(slot);
        }
    }
    const auto finish = [&] {
        if (!rebuild.isEmpty()) {
            TIndexBuildSettings settings(conn);
            for (const QString& statement : rebuild) conn.exec(statement);
        }
        session.commit();
        glossary.commit();
    };
    try {
        int n = 0;
        while (!GetEofExpressions() && !AbortRequested) {
            statusNo_ = ++n;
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

// Asked before the glossary's change begins, so that the file is not held
// while the window waits for the user.
void TBaseImport::MatchLanguages() {
    TGlosTable glos;
    if (!glos.SelectOneGlos(ImportToGlosNum)) throw EImportError(QStringLiteral("Import To Glossary Not Found"));
    TfrmLanguageMatchup& matchUp = MatchUp();
    matchUp.TargetTable = &glos;
    for (int i = 1; i <= kLanguageSlots; ++i) matchUp.FromLanguages[size_t(i - 1)] = Languages[i];
    const int result = prompts::prompter().showModal(&matchUp);
    matchUp.TargetTable = nullptr;
    if (result != mrOk) throw EImportError(QStringLiteral("Import Aborted"));
}

bool TBaseImport::KeepWaiting() {
    if (status_ && !AbortRequested) status_(GlosName, statusNo_);
    return !AbortRequested;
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
        AddNewLanguages(glos, MatchUp().Matches);
    }
    const qint64 glosNum = glos.GetValue(QStringLiteral("iGlosNum")).toLongLong();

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
    rulesUtf8_.clear();
    rulesInUtf8_ = true;
    for (const TSortConfRec& rule : aSortConf) {
        if (rule.FromString.isEmpty()) continue;
        const char16_t c = rule.FromString.front().unicode();
        if (c < 256)
            ruleStartsLatin1_.set(c);
        else
            ruleStartsOther_.push_back(c);
        // A rule holding half a character pair has no UTF-8 form: such rules go through the key routine.
        const QByteArray from = rule.FromString.toUtf8(), to = rule.ToString.toUtf8();
        rulesInUtf8_ =
            rulesInUtf8_ && QString::fromUtf8(from) == rule.FromString && QString::fromUtf8(to) == rule.ToString;
        rulesUtf8_.push_back({from.toStdString(), to.toStdString()});
    }
}

bool TBaseImport::HasRuleStart(char32_t c) const {
    if (c < 256) return ruleStartsLatin1_.test(c);
    const auto has = [this](char16_t u) {
        return std::find(ruleStartsOther_.begin(), ruleStartsOther_.end(), u) != ruleStartsOther_.end();
    };
    if (c < 0x10000) return has(char16_t(c));
    // A rule compares UTF-16 units: the character's two halves.
    return has(char16_t(0xD800 + ((c - 0x10000) >> 10))) || has(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
}

// The key StringToSortString gives, worked out on the UTF-8: a text holding no
// rule's first character only has a to z upper-cased.
void TBaseImport::AppendSortKey(std::string_view text, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const e = p + text.size();
    bool rule = false;
    while (p < e && !rule) {
        const unsigned char c = *p;
        int n = 1;
        char32_t cp = c;
        if (c >= 0xF0) {
            n = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            n = 2;
            cp = c & 0x1F;
        }
        if (e - p < n) break;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (p[k] & 0x3F);
        rule = HasRuleStart(cp);
        p += n;
    }
    if (rule && !rulesInUtf8_) {
        const QByteArray key =
            TSortConfTable::StringToSortString(QString::fromUtf8(text.data(), qsizetype(text.size()))).toUtf8();
        out.append(key.constData(), size_t(key.size()));
        return;
    }
    const size_t from = out.size();
    out.append(text);
    if (rule) {
        // As the key routine does on UTF-16: each rule in turn, every occurrence from left to right. A
        // UTF-8 text matches where its characters do.
        for (const auto& [find, put] : rulesUtf8_) {
            size_t at = out.find(find, from);
            if (at == std::string::npos) continue;
            replaced_.clear();
            size_t done = from;
            for (; at != std::string::npos; at = out.find(find, done)) {
                replaced_.append(out, done, at - done);
                replaced_ += put;
                done = at + find.size();
            }
            replaced_.append(out, done);
            out.replace(from, std::string::npos, replaced_);
        }
    }
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 32);
}

std::string_view TBaseImport::ExpressionText(int Entry) {
    QByteArray& utf8 = converted_[size_t(Entry - 1)];
    utf8 = Expressions[Entry].toUtf8();
    return std::string_view(utf8.constData(), size_t(utf8.size()));
}

// A row goes in as a post of the expressions table would put it (an empty text
// as one blank, with the sort keys; left out when the duplicate check finds an
// equal row), but straight through the connection, bound from the reader's
// UTF-8: the duplicate index is told of it (when the table has one), and the
// table's writes are counted, so every view of the glossary reads it afresh.
void TBaseImport::SaveExpressions() {
    if (plan_.langSlots.isEmpty()) return;
    sql::Connection& conn = *g_DBConn;
    row_.clear();
    spans_.clear();
    for (size_t k = 0; k < plan_.sources.size(); ++k) {
        std::string_view text = plan_.sources[k] ? ExpressionText(plan_.sources[k]) : std::string_view();
        if (text.empty()) text = " ";
        spans_.emplace_back(row_.size(), text.size());
        row_.append(text);
        // A NUL from any reader is a blank: no text of a glossary holds one, and C strings would end there.
        if (text.find('\0') != std::string_view::npos)
            std::replace(row_.begin() + std::ptrdiff_t(spans_.back().first), row_.end(), '\0', ' ');
        const size_t key = row_.size();
        AppendSortKey(text, row_);
        spans_.emplace_back(key, row_.size() - key);
    }
    const auto value = [this](size_t i) { return std::string_view(row_.data() + spans_[i].first, spans_[i].second); };
    const auto text = [&](size_t i) { return QString::fromUtf8(value(i).data(), qsizetype(spans_[i].second)); };
    if (Configuration.CheckForDuplicateExpressions) {
        texts_.clear();
        for (size_t k = 0; k < plan_.sources.size(); ++k) texts_ << text(2 * k);
        if (DupIndex::For(conn, plan_.table, plan_.langSlots).HasDuplicate(texts_, std::nullopt)) return;
    }
    {
        sql::Connection::RowWrite writing(conn, plan_.table);
        sql::StatementLease st = conn.prepare(plan_.sql);
        // Bound where the texts are; let go of on every way out.
        const std::unique_ptr<sql::Statement, void (*)(sql::Statement*)> unbind(
            &*st, [](sql::Statement* s) { s->clearBindings(); });
        for (size_t i = 0; i < spans_.size(); ++i) st->bindText(int(i) + 1, value(i), false);
        st->run();
    }
    if (!conn.hasWatchers(plan_.table)) return;
    for (size_t i = 0; i < spans_.size(); ++i) values_[i] = text(i);
    sql::RowChange change{sql::RowChange::Insert, conn.lastInsertRowId(), &plan_.columns, nullptr, &values_};
    conn.notifyRowWritten(plan_.table, change);
}

void TBaseImport::ShowErrors() {
    if (Errors.isEmpty()) return;
    ShowTextInViewer(Errors.join(QLatin1Char('\n')));
}
