/*
 * Wraps one SQLite handle so that it always sits inside a transaction: each step begins one with
 * BEGIN when SQLite is in autocommit, and commit() begins the next at once. Compiling installs an
 * authorizer for just that prepare, recording which tables a statement writes or alters. After
 * each execution, afterExecute turns those sets into per-table counters, drops stale watchers and
 * tells DDL listeners, while a rollback bumps the counters so that readers look again. Statements
 * are cached by text and lent through StatementLease. ChangeScope stacks numbered savepoints on
 * the transaction, and BusyWait decides how long to wait on another program's lock.
 */
#include "platform/sql/connection.h"

#include <QByteArray>
#include <chrono>

#include "platform/os/regularfile.h"

namespace sql {

namespace {
QString upperName(const char* s) {
    return QString::fromUtf8(s).toUpper();
}
// SQLite's own tables, such as sqlite_sequence, are never counted as written.
bool isInternal(const QString& upper) {
    return upper.startsWith(QLatin1String("SQLITE_"));
}

LockWait* g_lockWait = nullptr;
thread_local int t_noLockWait = 0;  // NoLockWait objects alive on this thread
constexpr int kLockPollMs = 20;     // between two looks at another program's lock

// A steady clock is used, so that a change of the wall clock neither shortens nor lengthens a lock
// wait.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The engine's message for a failure; another program's lock in the program's own words.
QString failureMessage(sqlite3* db, int rc) {
    if (rc == SQLITE_BUSY) return databaseInUseMessage();
    QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    // When the handle has no message of its own, the generic text for rc is used instead.
    if (msg.isEmpty() || msg == QLatin1String("not an error")) msg = QString::fromUtf8(sqlite3_errstr(rc));
    return msg;
}
}  // namespace

void setLockWait(LockWait* wait) {
    g_lockWait = wait;
}

NoLockWait::NoLockWait() {
    ++t_noLockWait;
}

NoLockWait::~NoLockWait() {
    --t_noLockWait;
}

QString valueText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("<blob %1 bytes>").arg(v.toByteArray().size());
    return v.toString();
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Connection* conn, const QString& sql, sqlite3_stmt* stmt, std::set<QString> writes,
                     std::set<QString> ddl)
    : conn_(conn), sql_(sql), stmt_(stmt), writes_(std::move(writes)), ddl_(std::move(ddl)) {}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// Both "id" and ":id" find the parameter ":id". A name that is not in the statement gives 0, which
// a bind then rejects with SQLITE_RANGE.
int Statement::paramIndex(const QString& name) const {
    const QByteArray n = (name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name).toUtf8();
    return sqlite3_bind_parameter_index(stmt_, n.constData());
}

void Statement::bindNull(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) conn_->raise(rc);
}

// Without `copy`, SQLite keeps only the pointer, so the bytes must stay valid until the parameter
// is bound anew or the statement is finalized.
void Statement::bindText(int index, std::string_view utf8, bool copy) {
    // An empty view may have no data: still an empty text, never NULL.
    const int rc = sqlite3_bind_text64(stmt_, index, utf8.empty() ? "" : utf8.data(), sqlite3_uint64(utf8.size()),
                                       copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) conn_->raise(rc);
}

// A null or invalid value binds NULL whatever `type` says. Unknown takes the type from the
// variant: a qint64 binds as an integer, a bool as 0 or 1, a QByteArray as a blob, and anything
// else, a QDate say, as its text. A given type converts the value instead, so "12" with Integer
// binds 12.
void Statement::bind(int index, const QVariant& value, FieldType type) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        FieldType t = type;
        if (t == FieldType::Unknown) {
            switch (value.typeId()) {
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Long:
                case QMetaType::Short:
                case QMetaType::Char:
                    t = FieldType::Integer;
                    break;
                case QMetaType::Bool:
                    t = FieldType::Boolean;
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    t = FieldType::Float;
                    break;
                case QMetaType::QByteArray:
                    t = FieldType::Blob;
                    break;
                default:
                    t = FieldType::String;
            }
        }
        switch (t) {
            case FieldType::Integer:
                rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
                break;
            case FieldType::Boolean:
                rc = sqlite3_bind_int64(stmt_, index, value.toBool() ? 1 : 0);
                break;
            case FieldType::Float:
                rc = sqlite3_bind_double(stmt_, index, value.toDouble());
                break;
            case FieldType::Blob: {
                const QByteArray b = value.toByteArray();
                rc = sqlite3_bind_blob64(stmt_, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray u = value.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt_, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
        }
    }
    if (rc != SQLITE_OK) conn_->raise(rc);
}

void Statement::clearBindings() {
    sqlite3_clear_bindings(stmt_);
}

bool Statement::step() {
    // A step is refused outright while a lock wait is under way on this connection, and it never
    // runs outside the transaction.
    conn_->refuseWhileWaiting();
    conn_->ensureTransaction();
    const int rc = sqlite3_step(stmt_);
    conn_->endWait();
    if (rc == SQLITE_ROW) {
        // counted_ lets afterExecute run once per execution. A statement that writes counts on its
        // first row (an INSERT with RETURNING, say); one that only reads counts when it reaches
        // DONE.
        if (!counted_ && !writes_.empty()) conn_->afterExecute(*this);
        return true;
    }
    if (rc == SQLITE_DONE) {
        if (!counted_) conn_->afterExecute(*this);
        return false;
    }
    // Keep the engine's message before the reset clears it.
    const QString msg = failureMessage(conn_->db_, rc);
    // The reset makes the statement ready to run again after the failure, and counted_ is cleared
    // for that next run.
    sqlite3_reset(stmt_);
    counted_ = false;
    throw DatabaseError(msg, rc);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    counted_ = false;
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

QString Statement::columnDeclType(int i) const {
    const char* t = sqlite3_column_decltype(stmt_, i);
    return t ? QString::fromUtf8(t) : QString();
}

QString Statement::columnText(int i) const {
    // The length is asked for after the text, so it counts the UTF-8 bytes just produced; a NULL
    // gives a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i)) : QString();
}

QVariant Statement::column(int i) const {
    // Text columns take the default branch and are read as UTF-8.
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, i));
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(stmt_, i);
            return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, i)));
        }
        default:
            return QVariant(columnText(i));
    }
}

// Resets and unbinds so that the next borrower of a cached statement starts from nothing, then
// frees the statement for lending.
StatementLease::~StatementLease() {
    if (s_) {
        s_->reset();
        s_->clearBindings();
        s_->inUse_ = false;
    }
}

// ---------------------------------------------------------------- Connection

Connection::Connection(const QString& path, sqlite3* db) : path_(path), db_(db) {
    busy_.install(db_);
    // With extended result codes off, failures compare equal to the primary codes, such as
    // SQLITE_BUSY, that this code checks.
    sqlite3_extended_result_codes(db_, 0);
}

std::unique_ptr<Connection> Connection::open(const QString& path) {
    // A named pipe, a device or a folder is refused by what it is, before SQLite would read it.
    if (const QString problem = os::specialFileProblem(path); !problem.isEmpty())
        throw DatabaseError(problem, SQLITE_CANTOPEN);
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    // A missing file passes the check above and is created here.
    const int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A null handle has no message of its own, and sqlite3_close_v2 of null does nothing.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseError(msg, rc);
    }
    std::unique_ptr<Connection> c(new Connection(path, db));
    // A closed database is one file: never WAL.
    c->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // Savepoint journals in memory.
    c->exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    return c;
}

Connection::~Connection() {
    lifetime_.reset();  // queries on this connection find it closed from now on
    // Finalizing the cached statements before closing lets sqlite3_close_v2 close the handle at
    // once, instead of keeping it until they go.
    cache_.clear();
    // Anything not committed is taken back before the close.
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

void Connection::raise(int rc) const {
    throw DatabaseError(failureMessage(db_, rc), rc);
}

// SQLite calls this with the number of earlier calls for the same lock: returning 1 retries after
// a 20 ms sleep, and 0 gives up with SQLITE_BUSY. Under a NoLockWait it gives up at once and tells
// the LockWait. With no LockWait, or while its wait is already running, it polls until timeoutMs_
// has passed since the first call, so a 5000 ms timeout means roughly 250 tries. Otherwise the
// LockWait decides each time, from how long the wait has lasted.
int BusyWait::handler(void* self, int count) {
    auto* w = static_cast<BusyWait*>(self);
    const qint64 now = steadyMs();
    if (count == 0) w->start_ = now;
    const qint64 waited = now - w->start_;
    if (t_noLockWait > 0) {
        if (g_lockWait) g_lockWait->refused();
        return 0;
    }
    if (!g_lockWait || w->waiting_) {
        if (waited >= w->timeoutMs_) return 0;
    } else {
        w->started_ = true;
        // waiting_ stays set for the length of the wait, so a busy call made meanwhile polls
        // instead of entering wait() again. An exception from wait() gives up.
        w->waiting_ = true;
        bool goOn = false;
        try {
            goOn = g_lockWait->wait(waited);
        } catch (...) {
            // A wait that fails is given up.
        }
        w->waiting_ = false;
        if (!goOn) return 0;
    }
    sqlite3_sleep(kLockPollMs);
    return 1;
}

void BusyWait::endNow() {
    started_ = false;
    if (g_lockWait) g_lockWait->ended();
}

// While a lock wait is under way, any compile, step or commit on this connection is refused with
// SQLITE_BUSY instead of reentering the engine.
void Connection::refuseWhileWaiting() const {
    if (busy_.waiting()) throw DatabaseError(databaseInUseMessage(), SQLITE_BUSY);
}

// Never denies anything. During a compile it only records, in capitals, each table a statement
// writes and each one it creates, drops or alters. For an index, the table the index belongs to is
// recorded, not the index; an ALTER gives its table as the second name.
int Connection::authorizer(void* self, int action, const char* a1, const char* a2, const char*, const char*) {
    auto* c = static_cast<Connection*>(self);
    if (!c->collectWrites_) return SQLITE_OK;
    const char* table = nullptr;
    bool ddl = false;
    switch (action) {
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            table = a1;
            break;
        case SQLITE_CREATE_TABLE:
        case SQLITE_DROP_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_DROP_TEMP_TABLE:
            table = a1;
            ddl = true;
            break;
        case SQLITE_ALTER_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_DROP_INDEX:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_DROP_TEMP_INDEX:
            table = a2;
            ddl = true;
            break;
        default:
            return SQLITE_OK;
    }
    if (!table) return SQLITE_OK;
    const QString t = upperName(table);
    if (isInternal(t)) return SQLITE_OK;
    c->collectWrites_->insert(t);
    if (ddl) c->collectDdl_->insert(t);
    return SQLITE_OK;
}

// Only the first statement of `sql` is compiled and any text after it is ignored; blanks or
// comments alone are an error.
std::unique_ptr<Statement> Connection::compile(const QString& sql) {
    const QByteArray u = sql.toUtf8();
    const char* tail = nullptr;
    std::unique_ptr<Statement> s = compileFirst(u.constData(), u.constData() + u.size(), tail);
    if (!s) throw DatabaseError(QStringLiteral("Empty statement"), SQLITE_MISUSE);
    return s;
}

std::unique_ptr<Statement> Connection::compileFirst(const char* begin, const char* end, const char*& tail) {
    refuseWhileWaiting();
    std::set<QString> writes, ddl;
    // The sets live only for this prepare. The pointers and the authorizer are cleared before
    // raise() can throw, so nothing is left pointing at them and later statements are not watched.
    collectWrites_ = &writes;
    collectDdl_ = &ddl;
    sqlite3_set_authorizer(db_, &Connection::authorizer, this);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, begin, int(end - begin), &stmt, &tail);
    endWait();
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    collectWrites_ = nullptr;
    collectDdl_ = nullptr;
    if (rc != SQLITE_OK) raise(rc);
    if (!stmt) return nullptr;  // only blanks or comments
    // The statement's text is only the part of the input that SQLite consumed for the first
    // statement.
    return std::unique_ptr<Statement>(
        new Statement(this, QString::fromUtf8(begin, int(tail - begin)), stmt, std::move(writes), std::move(ddl)));
}

// Statements are cached by exact text. A nested use of the same text, while the cached one is lent
// out, gets a fresh compile that is owned by the lease and not cached.
StatementLease Connection::prepare(const QString& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, compile(sql)).first;
    Statement* s = it->second.get();
    if (s->inUse_) {
        // The cached one is lent out (a nested use of the same text): a private copy.
        auto own = compile(sql);
        own->inUse_ = true;
        Statement* raw = own.get();
        return StatementLease(raw, std::move(own));
    }
    s->inUse_ = true;
    return StatementLease(s, nullptr);
}

void Connection::exec(const QString& sql) {
    const QByteArray all = sql.toUtf8();
    const char* p = all.constData();
    const char* end = p + all.size();
    while (p < end) {
        // One statement at a time, through the authorizer so that counters move.
        const char* tail = nullptr;
        std::unique_ptr<Statement> s = compileFirst(p, end, tail);
        p = tail;
        if (!s) break;  // only blanks or comments left
        const QString one = s->sql().trimmed();
        const bool txControl = one.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive) ||
                               one.startsWith(QLatin1String("VACUUM"), Qt::CaseInsensitive);
        if (txControl) {
            // Pragmas and VACUUM run as they are, without beginning the transaction.
            int rc = sqlite3_step(s->stmt_);
            while (rc == SQLITE_ROW) rc = sqlite3_step(s->stmt_);
            endWait();
            if (rc != SQLITE_DONE) raise(rc);
            afterExecute(*s);
        } else {
            s->run();
        }
    }
}

void Connection::ensureTransaction() {
    refuseWhileWaiting();
    // Autocommit means no transaction is open. A deferred BEGIN opens one and takes no lock until
    // the first read or write.
    if (sqlite3_get_autocommit(db_)) {
        const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) raise(rc);
    }
}

void Connection::commit() {
    // Ends the transaction and begins the next at once, so statements never run in autocommit.
    commitAndEnd();
    ensureTransaction();
}

void Connection::commitAndEnd() {
    if (!inTransaction()) return;
    refuseWhileWaiting();
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    endWait();
    if (rc != SQLITE_OK) {
        // The message is taken first, since the rollback replaces it. The new BEGIN keeps the
        // connection inside a transaction even after the failure.
        const QString msg = failureMessage(db_, rc);
        // A commit that fails is a failed change: nothing of it stays.
        if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        noteRollback();
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        throw DatabaseError(msg, rc);
    }
}

qint64 Connection::dataVersion() {
    qint64 v = 0;
    {
        // The inner block ends the lease, which resets the statement, before releaseReadLock ends
        // the read transaction.
        StatementLease st = prepare(QStringLiteral("PRAGMA data_version"));
        if (st->step()) v = st->columnInt(0);
    }
    releaseReadLock();
    return v;
}

void Connection::releaseReadLock() {
    // Only a transaction that has read and not written is ended, and never inside a ChangeScope or
    // during a lock wait. COMMIT then BEGIN lets another program write without losing any change.
    if (scopeDepth_ == 0 && !busy_.waiting() && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_READ) {
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    }
}

// writeSerial_ moves once per writing statement, and each written table's counter moves once.
// Watchers of a written table go, except for rowWriteTable_ when the statement does not alter it:
// an INSERT into it keeps them, a CREATE INDEX on it drops them.
void Connection::afterExecute(Statement& s) {
    s.counted_ = true;
    if (!s.writes_.empty()) ++writeSerial_;
    for (const QString& t : s.writes_) {
        ++writes_[t];
        if (t != rowWriteTable_ || s.ddl_.count(t)) dropWatchers(t);
    }
    for (const QString& t : s.ddl_)
        for (auto& [id, l] : ddlListeners_) l(t);
}

TableWatcher* Connection::watcher(const QString& table, const QString& tag) const {
    const auto t = watchers_.find(table.toUpper());
    if (t == watchers_.end()) return nullptr;
    const auto w = t->second.find(tag);
    return w == t->second.end() ? nullptr : w->second.get();
}

// Replaces any watcher under the same table and tag, and returns the one stored, which is null
// when `w` is.
TableWatcher* Connection::setWatcher(const QString& table, const QString& tag, std::unique_ptr<TableWatcher> w) {
    auto& slot = watchers_[table.toUpper()][tag];
    slot = std::move(w);
    return slot.get();
}

void Connection::dropWatchers(const QString& table) {
    watchers_.erase(table.toUpper());
}

void Connection::dropAllWatchers() {
    watchers_.clear();
}

void Connection::notifyRowWritten(const QString& table, const RowChange& change) {
    const auto t = watchers_.find(table.toUpper());
    if (t == watchers_.end()) return;
    for (auto& [tag, w] : t->second) w->rowWritten(change);
}

quint64 Connection::writeCount(const QString& table) const {
    // Names are kept in capitals; most callers ask in capitals already.
    const auto it = writes_.constFind(table);
    if (it != writes_.constEnd()) return it.value();
    // A table never written counts 0.
    return writes_.value(table.toUpper(), 0);
}

void Connection::setBusyTimeout(int ms) {
    busy_.setTimeout(ms);
}

// Ids come from one counter for both kinds, so removeListener can look in both lists by id alone.
int Connection::addDdlListener(TableListener l) {
    ddlListeners_.emplace_back(nextListener_, std::move(l));
    return nextListener_++;
}

int Connection::addRollbackListener(std::function<void()> l) {
    rollbackListeners_.emplace_back(nextListener_, std::move(l));
    return nextListener_++;
}

void Connection::removeListener(int id) {
    std::erase_if(ddlListeners_, [id](const auto& p) { return p.first == id; });
    std::erase_if(rollbackListeners_, [id](const auto& p) { return p.first == id; });
}

// ROLLBACK TO keeps the savepoint on the stack, so it is released afterwards. Results are not
// checked, which keeps this noexcept.
void Connection::rollbackToScope(int depth, bool wrote) noexcept {
    const QByteArray name = "gsv_scope" + QByteArray::number(depth);
    sqlite3_exec(db_, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db_, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    // A change refused before it wrote anything leaves every reader's view as it was.
    if (wrote) noteRollback();
}

// A table missing from writes_ still reads 0 afterwards; only tables already counted move.
void Connection::noteRollback() noexcept {
    ++rollbacks_;
    // Every table may differ from what was counted: readers must look again.
    for (auto it = writes_.begin(); it != writes_.end(); ++it) ++it.value();
    dropAllWatchers();
    for (auto& [id, l] : rollbackListeners_) l();
}

// ---------------------------------------------------------------- ChangeScope

ChangeScope::ChangeScope(Connection& conn)
    : conn_(conn), depth_(conn.scopeDepth_ + 1), writesAtStart_(conn.writeSerial_) {
    // The savepoint goes inside the BEGIN transaction rather than opening one of its own.
    // scopeDepth_ moves only once the SAVEPOINT has run, so a failing constructor leaves the depth
    // as it was.
    conn_.ensureTransaction();
    // Nested scopes are named gsv_scope1, gsv_scope2 and so on, by depth.
    conn_.prepare(QStringLiteral("SAVEPOINT gsv_scope") + QString::number(depth_))->run();
    conn_.scopeDepth_ = depth_;
}

void ChangeScope::commit() {
    if (done_) return;
    // When this fails, the destructor rolls back.
    conn_.prepare(QStringLiteral("RELEASE gsv_scope") + QString::number(depth_))->run();
    // done_ is set before the outer commit. A failing commit rolls back and begins anew by itself,
    // so the destructor has nothing left to undo.
    done_ = true;
    conn_.scopeDepth_ = depth_ - 1;
    // An inner release merges into the enclosing scope; only the outermost scope commits the
    // transaction.
    if (depth_ == 1) conn_.commit();
}

ChangeScope::~ChangeScope() {
    if (done_) return;
    conn_.rollbackToScope(depth_, conn_.writeSerial_ != writesAtStart_);
    conn_.scopeDepth_ = depth_ - 1;
    // An inner scope leaves the transaction to its enclosing scope.
    if (depth_ > 1) return;
    // The transaction ends here as after a commit: it would keep the file locked against
    // other programs (a large change taken back holds it exclusively) until the next change.
    try {
        conn_.commit();
    } catch (...) {
        // Nothing of a change is left to lose; the next change begins a transaction.
    }
}

}  // namespace sql
