/*
 * Runs one SQL statement, reads its result into stored rows, and writes posted inserts, updates
 * and deletes back to the table named after the statement's first FROM. setSql finds the :name
 * placeholders and the table. open and refresh go through runQuery, which binds parameters, maps
 * each field to a result column, clears the store and lets loadRows (overridable) fill it.
 * noteFetched then records the connection's counters, so refresh can skip a reread while nothing
 * changed. Posted changes queue in pending_, and applyUpdates hands each to applyOne, which writes
 * it and tells the connection's watchers.
 */
#include "platform/sql/query.h"

#include <QRegularExpression>

namespace sql {

namespace {
// An invalid variant and a null one both count as NULL; applyOne uses this to leave NULL columns
// out of an insert.
bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Doubles any embedded double quote, so a"b becomes "a""b".
QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Checked in order and the first match wins, so "BIGINT" is Integer, exactly "TEXT" is Memo,
// "TINYTEXT" or "VARCHAR(20)" is String, and an empty declaration is Unknown.
FieldType typeFromDecl(const QString& decl) {
    const QString d = decl.toUpper();
    if (d.contains(QLatin1String("INT"))) return FieldType::Integer;
    if (d.contains(QLatin1String("BLOB"))) return FieldType::Blob;
    if (d == QLatin1String("BIT") || d.contains(QLatin1String("BOOL"))) return FieldType::Boolean;
    if (d == QLatin1String("TEXT")) return FieldType::Memo;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT"))) return FieldType::String;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return FieldType::Float;
    return FieldType::Unknown;
}
}  // namespace

// Collects :name placeholders in first-seen order, skipping quoted text, [bracketed] names and
// both comment styles, so a colon inside them is not taken as a parameter.
QStringList placeholderNames(const QString& sql) {
    QStringList names;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Steps past the opening quote so the scan stops at the closing one; an unclosed quote
            // swallows the rest of the text.
            ++i;
            while (i < n && sql[i] != c) ++i;
        } else if (c == QLatin1Char('[')) {
            while (i < n && sql[i] != QLatin1Char(']')) ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < n && !(sql[i] == QLatin1Char('*') && sql[i + 1] == QLatin1Char('/'))) ++i;
            // Leaves i on the closing '/', and the loop's increment steps past it.
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool seen = false;
            // Names are matched ignoring case, so ":id or :ID" yields only "id", the first
            // spelling.
            for (const QString& s : names) seen = seen || s.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen) names << name;
            // j is one past the name; the loop's increment moves i there, e.g. ":id2," resumes at
            // the comma.
            i = j - 1;
        }
    }
    return names;
}

Query::Query(Connection* conn) {
    setConnection(conn);
}
Query::~Query() = default;

// Only a weak reference to the connection's lifetime is kept, so db() can detect a closed
// connection without keeping it alive.
void Query::setConnection(Connection* conn) {
    conn_ = conn;
    connLife_ = conn ? conn->lifetime() : std::weak_ptr<const void>();
}

Connection& Query::db() const {
    if (!conn_) throw DatabaseError(QStringLiteral("Query has no database connection"));
    if (connLife_.expired()) throw DatabaseError(closedDatabaseMessage());
    return *conn_;
}

// The regex takes the first identifier after the first "from", with an optional opening quote or
// bracket, e.g. "select * from [Cust] where" gives Cust. A join or subquery still yields only that
// first name.
void Query::setSql(const QString& sql) {
    if (active()) close();
    sql_ = sql;
    paramNames_ = placeholderNames(sql);
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+[\"`\\[]?([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql_);
    updateTable_ = m.hasMatch() ? m.captured(1) : QString();
}

bool Query::hasParam(const QString& name) const {
    for (const QString& p : paramNames_)
        if (p.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void Query::setParam(const QString& name, const QVariant& value, FieldType type) {
    if (!hasParam(name)) throw DatabaseError(QStringLiteral("Parameter \"%1\" not found").arg(name));
    // The key is upper-cased, so bindParams finds the value whatever case the statement uses.
    params_.insert(name.toUpper(), {value, type});
}

void Query::bindParams(Statement& st) const {
    for (const QString& name : paramNames_) {
        // An index of 0 means the statement has no such parameter, and it is skipped; a parameter
        // never set is bound as NULL.
        const int idx = st.paramIndex(name);
        if (idx == 0) continue;
        const auto it = params_.constFind(name.toUpper());
        if (it == params_.constEnd())
            st.bindNull(idx);
        else
            st.bind(idx, it->first, it->second);
    }
}

void Query::open() {
    runQuery(false);
}

void Query::runQuery(bool keepPosition) {
    Connection& conn = db();
    // The bookmark and row number are taken before clearStore wipes the rows they refer to.
    const QVariantList bm = keepPosition ? bookmark() : QVariantList();
    const int oldRow = recNo();
    StatementLease st = conn.prepare(sql_);
    bindParams(*st);
    // Fields are made from the result only when none exist, typed from each column's declaration.
    if (fieldCount() == 0) {
        for (int i = 0; i < st->columnCount(); ++i) addFieldAt(st->columnName(i), typeFromDecl(st->columnDeclType(i)));
    }
    writeSql_.clear();
    names_.clear();
    // Indexed by a field's row column, holding that field's result column; every field must match
    // a result column by name, ignoring case, or the open throws.
    std::vector<int> resultCol(size_t(columnCount()), -1);
    for (int c = 0; c < fieldCount(); ++c) {
        Field& f = field(c);
        for (int i = 0; i < st->columnCount(); ++i) {
            if (st->columnName(i).compare(f.name, Qt::CaseInsensitive) == 0) {
                resultCol[size_t(f.column())] = i;
                break;
            }
        }
        if (resultCol[size_t(f.column())] < 0)
            throw DatabaseError(QStringLiteral("Field not found: \"%1\"").arg(f.name));
    }
    // Unwritten posted changes are dropped together with the old rows.
    clearStore();
    pending_.clear();
    loadRows(*st, resultCol);
    st->reset();
    // Releasing the read lock only after the statement is reset keeps the file from staying locked
    // while rows are browsed.
    conn.releaseReadLock();
    noteFetched();
    // A reread returns to the old row number and then to the bookmarked row when it still exists;
    // a first open just becomes active.
    if (keepPosition && active()) {
        resetTo(oldRow);
        if (!bm.isEmpty()) gotoBookmark(bm);
    } else {
        setActive();
    }
}

void Query::loadRows(Statement& st, const std::vector<int>& resultCol) {
    const std::vector<const Field*> byColumn = fieldsByColumn();
    while (st.step()) {
        Row r;
        // Each row gets a fresh serial, which findStored and setStoredValue use to find it later.
        r.serial = newSerial();
        r.values.resize(resultCol.size());
        for (size_t c = 0; c < resultCol.size(); ++c) r.values[c] = storedValue(*byColumn[c], st.column(resultCol[c]));
        rows_.push_back(std::move(r));
    }
}

std::vector<const Field*> Query::fieldsByColumn() const {
    std::vector<const Field*> byColumn(size_t(columnCount()), nullptr);
    for (int c = 0; c < fieldCount(); ++c) byColumn[size_t(field(c).column())] = &field(c);
    return byColumn;
}

// A value the field cannot coerce is kept as read rather than failing the whole read.
QVariant Query::storedValue(const Field& f, QVariant v) {
    try {
        return f.coerce(v);
    } catch (const DatabaseError&) {
        return v;  // what the file holds, when it does not fit the field's type
    }
}

// This snapshot has to match in every part (text, parameters, writes to the update table,
// rollbacks, data version) for fetchedIsCurrent to report the rows as current.
void Query::noteFetched() {
    Connection& conn = db();
    fetchedSql_ = sql_;
    fetchedParams_ = params_;
    fetchedWrites_ = conn.writeCount(updateTable());
    fetchedRollbacks_ = conn.rollbackCount();
    fetchedDataVersion_ = conn.dataVersion();
    fetched_ = true;
}

bool Query::fetchedIsCurrent() {
    Connection& conn = db();
    return fetched_ && fetchedSql_ == sql_ && fetchedParams_ == params_ &&
           fetchedWrites_ == conn.writeCount(updateTable()) && fetchedRollbacks_ == conn.rollbackCount() &&
           fetchedDataVersion_ == conn.dataVersion();
}

void Query::refresh() {
    if (!active()) throw DatabaseError(QStringLiteral("Operation cannot be performed on an inactive dataset"));
    checkBrowseMode();
    // Nothing changed since the last read, so the rows and position stay as they are.
    if (fetchedIsCurrent()) return;
    runQuery(true);
}

// Runs the statement once without touching the stored rows.
void Query::execSql() {
    StatementLease st = db().prepare(sql_);
    bindParams(*st);
    st->run();
}

// ---- change records

void Query::recordInsert(const Row& row) {
    // Each record gets an increasing sequence number; dropRecordsAfter(5) removes those numbered 5
    // and up.
    pending_.push_back({Pending::Insert, {}, row, nextSeq_++});
}
void Query::recordUpdate(const Row& before, const Row& after) {
    pending_.push_back({Pending::Update, before, after, nextSeq_++});
}
void Query::recordDelete(const Row& row) {
    pending_.push_back({Pending::Delete, row, {}, nextSeq_++});
}

void Query::dropRecordsAfter(int mark) {
    std::erase_if(pending_, [mark](const Pending& p) { return p.seq >= quint64(mark); });
}

namespace {
class ScopeChange : public Dataset::Change {
public:
    explicit ScopeChange(Connection& c) : scope_(c) {}
    void commit() override { scope_.commit(); }

private:
    ChangeScope scope_;
};
}  // namespace

std::unique_ptr<Dataset::Change> Query::beginChange() {
    // Without a connection there is no scope and the post runs without one.
    if (!conn_) return nullptr;
    // A scope of its own for every post and delete, inside a bulk session too: a post
    // whose after-post work fails leaves its row neither in the file nor in the rows.
    return std::make_unique<ScopeChange>(db());
}

// Returns the row as the file now holds it, so a post can compare against it. No update table,
// still-current rows or no key field return the stored copy; a row no longer found gives nullopt.
std::optional<Row> Query::rowAsStored(int i) {
    Row row = storedRow(i);
    const QString table = updateTable();
    if (table.isEmpty() || fetchedIsCurrent()) return row;
    bool keyed = false;
    for (int c = 0; c < fieldCount(); ++c) keyed = keyed || field(c).key;
    if (!keyed) return row;
    const std::vector<const Field*> byColumn = fieldsByColumn();
    std::vector<QVariant> binds;
    const QString where = whereForRow(row, table, binds);
    // The text is cached under "S"; its WHERE depends only on the key fields, and runQuery clears
    // the cache when columns may change.
    QString& sql = writeSql_[QStringLiteral("S")];
    if (sql.isEmpty()) {
        QStringList cols;
        for (const Field* f : byColumn) cols << quoted(f->name);
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(QLatin1String(", ")), quoted(table), where);
    }
    // Read inside the post's change: what it finds stays so until the post writes.
    StatementLease st = db().prepare(sql);
    for (size_t b = 0; b < binds.size(); ++b) st->bind(int(b) + 1, binds[b]);
    if (!st->step()) return std::nullopt;
    row.values.resize(byColumn.size());
    for (size_t c = 0; c < byColumn.size(); ++c) row.values[c] = storedValue(*byColumn[c], st->column(int(c)));
    return row;
}

// ---- write-back

void Query::applyUpdates() {
    if (pending_.empty()) return;
    const QString table = updateTable();
    if (table.isEmpty()) throw DatabaseError(QStringLiteral("No table to write the changes to"));
    Connection& conn = db();
    // Taken before writing: only rows that were current get their counters moved past their own
    // writes, so refresh does not reread them.
    const bool wasCurrent = fetchedIsCurrent();
    const quint64 writesBefore = conn.writeCount(table);
    while (!pending_.empty()) {
        applyOne(pending_.front(), table);
        // A record is removed only after it is written, so when applyOne throws, the failing one
        // and all later ones stay queued.
        pending_.erase(pending_.begin());
    }
    // Our own writes are already in the rows. (SQLite's data version moves only for
    // other connections' commits, so it needs no second look.)
    if (wasCurrent) {
        fetchedWrites_ = conn.writeCount(updateTable_);
        fetchedRollbacks_ = conn.rollbackCount();
    }
    ownWritesApplied(writesBefore);
}

// Key fields are compared with IS so that NULL matches NULL, e.g. key id 7 gives "id" IS ? with 7
// bound. With no key field, every field is compared and the rowid subquery limits the write to one
// matching row.
QString Query::whereForRow(const Row& before, const QString& table, std::vector<QVariant>& binds) const {
    QStringList terms;
    for (int c = 0; c < fieldCount(); ++c) {
        const Field& f = field(c);
        if (!f.key) continue;
        terms << quoted(f.name) + QStringLiteral(" IS ?");
        binds.push_back(before.values.at(size_t(f.column())));
    }
    if (!terms.isEmpty()) return terms.join(QLatin1String(" AND "));
    // No key field: the first row whose every field holds the old values.
    for (int c = 0; c < fieldCount(); ++c) {
        const Field& f = field(c);
        terms << quoted(f.name) + QStringLiteral(" IS ?");
        binds.push_back(before.values.at(size_t(f.column())));
    }
    return QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
        .arg(quoted(table), terms.join(QLatin1String(" AND ")));
}

void Query::applyOne(const Pending& p, const QString& table) {
    // The statement depends only on which fields it writes: its text is made once per shape.
    std::vector<QVariant> binds;
    // The shape is the kind letter plus the written field names, e.g. "U,name,city", and keys the
    // cached statement text.
    QString shape;
    std::vector<const Field*> written;
    switch (p.kind) {
        case Pending::Insert:
            shape = QStringLiteral("I");
            for (int c = 0; c < fieldCount(); ++c) {
                const Field& f = field(c);
                const QVariant& v = p.after.values.at(size_t(f.column()));
                // Leaving NULL values out lets the column defaults apply; when every field is left
                // out, DEFAULT VALUES is used.
                if (f.readOnly || isNull(v)) continue;
                written.push_back(&f);
                binds.push_back(v);
            }
            break;
        case Pending::Update:
            shape = QStringLiteral("U");
            for (int c = 0; c < fieldCount(); ++c) {
                const Field& f = field(c);
                const size_t col = size_t(f.column());
                // Only changed, writable fields are set; an update that changes none writes and
                // notifies nothing.
                if (f.readOnly || sameStored(p.before.values.at(col), p.after.values.at(col))) continue;
                written.push_back(&f);
                binds.push_back(p.after.values.at(col));
            }
            if (written.empty()) return;  // nothing changed, nothing written
            break;
        case Pending::Delete:
            shape = QStringLiteral("D");
            break;
    }
    for (const Field* f : written) shape += QLatin1Char(',') + f->name;
    QString& sql = writeSql_[shape];
    std::vector<QVariant> whereBinds;
    const QString where = p.kind == Pending::Insert ? QString() : whereForRow(p.before, table, whereBinds);
    if (sql.isEmpty()) {
        QStringList cols;
        for (const Field* f : written) cols << quoted(f->name);
        if (p.kind == Pending::Insert) {
            sql = written.empty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table))
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(quoted(table), cols.join(QLatin1String(", ")),
                                             QStringList(cols.size(), QStringLiteral("?")).join(QLatin1String(", ")));
        } else if (p.kind == Pending::Update) {
            sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                      .arg(quoted(table), cols.join(QLatin1String(" = ?, ")), where);
        } else {
            sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table), where);
        }
    }
    binds.insert(binds.end(), whereBinds.begin(), whereBinds.end());
    Connection& conn = db();
    {
        // The row-write scope covers only preparing and running the statement.
        Connection::RowWrite writing(conn, table);
        StatementLease st = conn.prepare(sql);
        for (size_t i = 0; i < binds.size(); ++i) st->bind(int(i) + 1, binds[i]);
        st->run();
    }
    // The integer key of the row, for watchers.
    const Field* intKey = nullptr;
    // The first key field of Integer or Unknown type supplies the rowid reported to watchers, or 0
    // when there is none.
    for (int c = 0; c < fieldCount() && !intKey; ++c)
        if (field(c).key && (field(c).type == FieldType::Integer || field(c).type == FieldType::Unknown))
            intKey = &field(c);
    RowChange change;
    change.kind = p.kind == Pending::Insert   ? RowChange::Insert
                  : p.kind == Pending::Update ? RowChange::Update
                                              : RowChange::Delete;
    // Names by row column are rebuilt only when the column count changed, or after runQuery
    // cleared them.
    if (names_.size() != columnCount()) {
        names_ = QStringList(columnCount(), QString());
        for (int c = 0; c < fieldCount(); ++c) names_[field(c).column()] = field(c).name;
    }
    change.names = &names_;
    std::vector<QVariant> after = p.after.values;
    if (p.kind == Pending::Insert) {
        const qint64 id = conn.lastInsertRowId();
        change.rowid = id;
        // A NULL integer key left to the database is filled with the new rowid, both in the stored
        // row and in what watchers get.
        if (intKey && isNull(p.after.values.at(size_t(intKey->column())))) {
            setStoredValue(p.after.serial, intKey->column(), QVariant(id));
            after.at(size_t(intKey->column())) = QVariant(id);
        }
    } else {
        // No row was affected, so the table's watchers are dropped and the write fails.
        if (conn.changes() == 0) {
            // The row is gone or changed its key: whatever was kept of the table is no longer sure.
            conn.dropWatchers(table);
            throw DatabaseError(p.kind == Pending::Update
                                    ? QStringLiteral("Record to update not found in table %1").arg(table)
                                    : QStringLiteral("Record to delete not found in table %1").arg(table));
        }
        change.rowid = intKey ? p.before.values.at(size_t(intKey->column())).toLongLong() : 0;
        change.before = &p.before.values;
    }
    // change points at local data, so it is valid only during the notify call.
    if (p.kind != Pending::Delete) change.after = &after;
    conn.notifyRowWritten(table, change);
}

}  // namespace sql
