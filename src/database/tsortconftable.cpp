/*
 * Keeps SORTCONF, a table of From→To text replacements, and uses it to build sort keys.
 * BuildSortConfArray loads the rules into aSortConf in From, then To, order. StringToSortString
 * applies them in that order and then raises a–z, so it reflects the table only after a build.
 * ResortExpressions recomputes every stored key of an expressions table in chunks of rows taken by
 * number. It writes only the rows whose text or key changes, all within one bulk session.
 */
#include "database/tsortconftable.h"

#include <limits>
#include <optional>

#include "database/bulksession.h"
#include "database/columntypes.h"
#include "database/langslots.h"
#include "database/texptable.h"

namespace {

// Each rule maps one UTF-16 character to a short ASCII replacement.
struct DefaultRule {
    char16_t from;
    const char* to;
};

// In the order they are inserted; they apply in the table's sorted order.
constexpr DefaultRule kDefaultRules[] = {
    {u'\'', " "},     {u'"', " "},      {u'\u00E0', "a"}, {u'\u00E2', "a"},  {u'\u00E4', "a"}, {u'\u00E7', "c"},
    {u'\u00E9', "e"}, {u'\u00E8', "e"}, {u'\u00EA', "e"}, {u'\u00ED', "i"},  {u'\u00EE', "i"}, {u'\u00F1', "n"},
    {u'\u00F3', "o"}, {u'\u00F4', "o"}, {u'\u00F6', "o"}, {u'\u00DF', "ss"}, {u'\u00FC', "u"},
};

QString quotedLiteral(const QString& s) {
    // Single quotes are doubled inside the literal, so it's becomes 'it''s'.
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

}  // namespace

TSortConfTable::TSortConfTable() {
    RunMigration();
}

void TSortConfTable::CreateTable() {
    SQLList.clear();
    SQLList << QStringLiteral("create table SORTCONF (cFromString ") + GetTextDataTypeDefinition() +
                   QStringLiteral(", ") + QStringLiteral("cToString") + QLatin1Char(' ') + GetTextDataTypeDefinition() +
                   QLatin1Char(')');
    // The unique index covers the pair, so one From text may map to several To texts but never to
    // the same one twice.
    SQLList << QStringLiteral("create unique index SORTCONF_1 on SORTCONF (cFromString, cToString)");
    ExecuteSQLFromStringList();
}

void TSortConfTable::PopulateTableWithDefaults() {
    SQLList.clear();
    for (const DefaultRule& r : kDefaultRules) {
        // The From character goes in as a wide-string parameter, and the To text goes inline as a
        // quoted literal. Every insert is queued first and the list runs once.
        const QString placeholder = AddParameter(QString(QChar(r.from)), sql::FieldType::WideString);
        SQLList << QStringLiteral("insert into SORTCONF (cFromString, cToString) Values (") + placeholder +
                       QLatin1Char(',') + quotedLiteral(QString::fromUtf8(r.to)) + QLatin1Char(')');
    }
    ExecuteSQLFromStringList();
}

bool TSortConfTable::PerformSelect() {
    ResetFields();
    // Rules are written back by both columns: two rules may share a From text.
    DeclareField(QStringLiteral("cFromString"), sql::FieldType::String, QStringLiteral("From String"), 20).key = true;
    DeclareField(QStringLiteral("cToString"), sql::FieldType::String, QStringLiteral("To String"), 20).key = true;
    return TBaseTable::PerformSelect();
}

bool TSortConfTable::SelectAll() {
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from SORTCONF");
    WhereClause.clear();
    // This order is the order StringToSortString applies the rules in, so a later rule sees what
    // earlier ones produced.
    OrderByClause = QStringLiteral("order by cFromString, cToString");
    return PerformSelect();
}

void TSortConfTable::BuildSortConfArray() {
    // The old rules are cleared first; if the select throws, the list is left empty.
    aSortConf.clear();
    SelectAll();
    std::vector<TSortConfRec> rules;
    const int n = DataSet->recordCount();
    rules.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // The cells are read by position and rely on select * returning From, then To. A NULL in
        // either column becomes a single space.
        const QVariant from = DataSet->cell(i, 0);
        const QVariant to = DataSet->cell(i, 1);
        rules.push_back(
            {from.isNull() ? QStringLiteral(" ") : from.toString(), to.isNull() ? QStringLiteral(" ") : to.toString()});
    }
    aSortConf = std::move(rules);
}

QString TSortConfTable::StringToSortString(const QString& S) {
    QString r = S;
    // Each rule replaces every occurrence in the text built so far. "Café" with é→e becomes
    // "Cafe", and the capitals step then gives "CAFE".
    for (const TSortConfRec& rule : aSortConf) {
        // A rule without a From text finds nothing.
        if (rule.FromString.isEmpty()) continue;
        if (r.contains(rule.FromString)) r.replace(rule.FromString, rule.ToString);
    }
    // Only ASCII a–z are raised. An accented letter with no rule stays as it is.
    QChar* p = r.data();
    for (qsizetype i = 0, n = r.size(); i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= u'a' && c <= u'z') p[i] = QChar(c - 32);
    }
    return r;
}

namespace {

// Each chunk read holds at most this many rows.
constexpr int kResortChunk = 4096;

// One row of a chunk: its number and, per active language, its text and key as stored.
struct TStoredRow {
    qint64 num = 0;
    std::vector<std::optional<QString>> texts, keys;
};

}  // namespace

qint64 ResortExpressions(TExpTable& Table, const std::function<bool(qint64 Done)>& Next) {
    // Only the active slots are read and written. With none, the values stay empty and no row
    // counts as changed, so the update is never prepared.
    const QList<int> active = Table.ActiveSlots();
    sql::Connection& conn = *Table.Query->connection();
    const QString table = Table.GetTableName();
    QStringList columns, sets;
    for (int n : active) {
        columns << SlotColumn("cExp", n) << SlotColumn("cSort", n);
        sets << SlotColumn("cExp", n) + QStringLiteral(" = ?") << SlotColumn("cSort", n) + QStringLiteral(" = ?");
    }
    const QString columnList =
        columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QStringLiteral(", "));
    // Each read continues after the last number read before, up to the highest number at the
    // start. Rows inserted beyond that highest number are not visited.
    const QString readSql = QStringLiteral("select iExpNum") + columnList + QStringLiteral(" from ") + table +
                            QStringLiteral(" where iExpNum > ?1 and iExpNum <= ?2 order by iExpNum limit ") +
                            QString::number(kResortChunk);
    const QString writeSql = QStringLiteral("update ") + table + QStringLiteral(" set ") +
                             sets.join(QStringLiteral(", ")) + QStringLiteral(" where iExpNum = ?");

    qint64 last = 0;
    {
        sql::StatementLease st = conn.prepare(QStringLiteral("select max(iExpNum) from ") + table);
        // The highest number is read once, before the session opens.
        if (st->step()) last = st->columnInt(0);
    }
    // The session is committed on a normal end and also before an exception is rethrown, so rows
    // written before a failure are kept.
    TBulkSession session(Table);
    qint64 done = 0;
    try {
        std::vector<TStoredRow> chunk;
        // Starting below every possible number makes the first chunk begin at the lowest row.
        qint64 after = std::numeric_limits<qint64>::min();
        bool going = true;
        while (going) {
            // The chunk is read whole before any row is written or any event runs.
            chunk.clear();
            {
                sql::StatementLease read = conn.prepare(readSql);
                read->bind(1, after);
                read->bind(2, last);
                while (read->step()) {
                    TStoredRow row;
                    row.num = read->columnInt(0);
                    for (int i = 0; i < int(active.size()); ++i) {
                        const auto text = [&](int c) {
                            return read->columnIsNull(c) ? std::nullopt : std::optional<QString>(read->columnText(c));
                        };
                        row.texts.push_back(text(1 + 2 * i));
                        row.keys.push_back(text(2 + 2 * i));
                    }
                    chunk.push_back(std::move(row));
                }
            }
            // An empty chunk means every row up to the starting maximum has been visited.
            if (chunk.empty()) break;
            after = chunk.back().num;
            for (const TStoredRow& row : chunk) {
                // Next receives the count so far before each row. When it returns false, the whole
                // run stops and the rows counted so far are returned.
                if (!Next(done)) {
                    going = false;
                    break;
                }
                bool changed = false;
                QStringList values;
                for (size_t i = 0; i < row.texts.size(); ++i) {
                    // A NULL or empty text is replaced by a single space, and that space is
                    // written back too.
                    const QString text = row.texts[i] && !row.texts[i]->isEmpty() ? *row.texts[i] : QStringLiteral(" ");
                    const QString key = TSortConfTable::StringToSortString(text);
                    // An empty optional never equals a text, so a NULL text or key always forces a
                    // write. With rules é→e and à→a, the text "déjà" gets the key "DEJA"; a stored
                    // key "DÉJÀ" differs, so the row is written.
                    changed = changed || row.texts[i] != text || row.keys[i] != key;
                    values << text << key;
                }
                if (changed) {
                    sql::StatementLease write = conn.prepare(writeSql);
                    // The text and key pairs are bound in slot order, and the row's number is
                    // bound last for the where clause.
                    for (int v = 0; v < values.size(); ++v) write->bind(v + 1, values[v], sql::FieldType::String);
                    write->bind(int(values.size()) + 1, row.num);
                    write->run();
                }
                // The count covers every row visited, written or not.
                ++done;
            }
        }
    } catch (...) {
        session.commit();
        throw;
    }
    session.commit();
    return done;
}
