#pragma once
// One SQLite database file, opened read-write (created when missing), with a
// transaction always open, prepared statements cached by their text, and a
// write counter per table. Every complete change runs in a ChangeScope; the
// outermost scope commits when it ends.

#include <sqlite3.h>

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sql/errors.h"

namespace sql {

class Connection;

// How a wait for another program's lock is spent, for every connection of the
// program. wait() is called again and again while the lock is held, with the time
// waited so far; false gives up (the statement fails with databaseInUseMessage()).
// While it runs, the connection refuses every statement: nothing may use it until
// the statement that waits goes on. ended() follows the last wait() of a wait.
// refused() tells of a statement that gave up at once, unwaited, under NoLockWait.
class LockWait {
public:
    virtual ~LockWait() = default;
    virtual bool wait(qint64 waitedMs) = 0;
    virtual void ended() = 0;
    virtual void refused() noexcept {}
};
// Without one (nullptr) a connection sleeps until its busy timeout.
void setLockWait(LockWait* wait);

// While one lives, a statement of this thread that meets another program's lock
// gives up at once, without waiting: what draws rows (a cell shown, the rows read
// ahead for a paint) must not run the program's events in the middle of drawing.
class NoLockWait {
public:
    NoLockWait();
    ~NoLockWait();
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;
};

// How one SQLite handle waits for another program's lock: through the program's
// LockWait, or without one by sleeping up to a timeout. A Connection has one;
// a handle opened for a single task (a copy of the file) installs its own.
class BusyWait {
public:
    explicit BusyWait(int timeoutMs = 5000) : timeoutMs_(timeoutMs) {}
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;

    // Makes `db` wait through this object; it must outlive the handle's calls into the engine.
    void install(sqlite3* db) { sqlite3_busy_handler(db, &BusyWait::handler, this); }
    void setTimeout(int ms) { timeoutMs_ = ms; }
    // True while the LockWait runs for this handle: nothing may use the handle meanwhile.
    bool waiting() const { return waiting_; }
    // Ends the wait of the call into the engine that has just returned, when it waited.
    void end() {
        if (started_) endNow();
    }

private:
    static int handler(void* self, int count);
    void endNow();

    int timeoutMs_;
    qint64 start_ = 0;      // when the present wait began
    bool started_ = false;  // the LockWait was called during the present call into the engine
    bool waiting_ = false;  // the LockWait runs
};

// A row written through a dataset's write-back, told to the table's watchers.
struct RowChange {
    enum Kind { Insert, Update, Delete } kind;
    qint64 rowid = 0;                               // the row's integer key
    const QStringList* names = nullptr;             // field names, by column
    const std::vector<QVariant>* before = nullptr;  // values before (update, delete)
    const std::vector<QVariant>* after = nullptr;   // values after (insert, update)
};

// Something kept in memory about a table's rows (an index of them). The writer
// tells it every row it writes; any other write of the table, a change of its
// schema or a rolled-back change drops it.
class TableWatcher {
public:
    virtual ~TableWatcher() = default;
    virtual void rowWritten(const RowChange& change) = 0;
};

enum class FieldType { Unknown, String, WideString, Memo, Integer, Boolean, Float, Blob };

// A prepared statement. Obtained through Connection::prepare, which lends a
// cached one; the lease resets it and gives it back when it goes out of scope.
class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& sql() const { return sql_; }
    sqlite3_stmt* handle() const { return stmt_; }

    // Index of a named parameter written as ":Name" in the text; 0 when absent.
    int paramIndex(const QString& name) const;
    void bind(int index, const QVariant& value, FieldType type = FieldType::Unknown);
    void bindNull(int index);
    // Binds a UTF-8 text: copied, or when not `copy`, read where it is, which must
    // then outlive the statement's next run (clearBindings() lets go of it).
    void bindText(int index, std::string_view utf8, bool copy = true);
    void clearBindings();

    // Steps once: true when a row is ready. Errors throw DatabaseError.
    bool step();
    // Steps to the end, ignoring rows.
    void run();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QString columnDeclType(int i) const;
    QVariant column(int i) const;  // NULL -> invalid QVariant; INTEGER -> qint64; TEXT -> QString; BLOB -> QByteArray
    qint64 columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
    bool columnIsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    QString columnText(int i) const;
    bool readOnly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

private:
    friend class Connection;
    friend class StatementLease;
    Statement(Connection* conn, const QString& sql, sqlite3_stmt* stmt, std::set<QString> writes,
              std::set<QString> ddl);

    Connection* conn_;
    QString sql_;
    sqlite3_stmt* stmt_;
    std::set<QString> writes_;  // tables this statement writes (upper case)
    std::set<QString> ddl_;     // tables whose schema it changes (upper case)
    bool counted_ = false;      // write counters raised for the current execution
    bool inUse_ = false;
};

// A borrowed statement; resets it and returns it to the cache when destroyed.
class StatementLease {
public:
    StatementLease(Statement* s, std::unique_ptr<Statement> owned) : s_(s), owned_(std::move(owned)) {}
    StatementLease(StatementLease&& o) noexcept : s_(o.s_), owned_(std::move(o.owned_)) { o.s_ = nullptr; }
    StatementLease& operator=(StatementLease&&) = delete;
    ~StatementLease();
    Statement* operator->() const { return s_; }
    Statement& operator*() const { return *s_; }

private:
    Statement* s_;
    std::unique_ptr<Statement> owned_;  // set when the cached one was busy
};

class Connection {
public:
    // Opens (or creates) the file. Throws DatabaseError with the engine's message.
    static std::unique_ptr<Connection> open(const QString& path);
    // Closes without committing what is under way (an open scope's work is rolled back).
    ~Connection();

    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // Lends a prepared statement for `sql`, cached by its text.
    StatementLease prepare(const QString& sql);
    // Runs one or more statements without parameters, ignoring rows.
    void exec(const QString& sql);

    qint64 lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }

    // The transaction that is always open.
    void ensureTransaction();
    bool inTransaction() const { return !sqlite3_get_autocommit(db_); }
    // Commits what is open and begins a new transaction. On failure the
    // transaction is rolled back (a new one begun) and the error thrown.
    void commit();
    // Commits and leaves no transaction open (compaction runs VACUUM then).
    void commitAndEnd();
    int scopeDepth() const { return scopeDepth_; }
    // Ends a transaction that has only read (no change under way), so that the
    // file's shared lock does not keep other programs from writing it.
    void releaseReadLock();

    // How often a table has been written (data or schema) through this connection.
    quint64 writeCount(const QString& table) const;
    // Moves when another connection (or program) commits a change to the file.
    qint64 dataVersion();
    // Raised for every table when a change is rolled back.
    quint64 rollbackCount() const { return rollbacks_; }

    // How long a statement waits for another program's lock when no LockWait is set.
    void setBusyTimeout(int ms);
    // True while a statement of this connection waits for another program's lock.
    bool waitingForLock() const { return busy_.waiting(); }
    // Expires when the connection is closed: what keeps a pointer to it (a query)
    // holds this too, and finds the connection gone instead of reading freed memory.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }
    // True the first time it is asked for a tag (for work done once per connection).
    bool markOnce(const QString& tag) { return marks_.insert(tag).second; }

    // Watchers of a table, one per tag; owned by the connection.
    TableWatcher* watcher(const QString& table, const QString& tag) const;
    TableWatcher* setWatcher(const QString& table, const QString& tag, std::unique_ptr<TableWatcher> w);
    void dropWatchers(const QString& table);
    void dropAllWatchers();
    // While a RowWrite lives, its statements on `table` leave the watchers alone:
    // the writer tells them each row itself (notifyRowWritten).
    class RowWrite {
    public:
        RowWrite(Connection& c, const QString& table) : c_(c), prev_(c.rowWriteTable_) {
            c.rowWriteTable_ = table.toUpper();
        }
        ~RowWrite() { c_.rowWriteTable_ = prev_; }

    private:
        Connection& c_;
        QString prev_;
    };
    void notifyRowWritten(const QString& table, const RowChange& change);
    // Whether anything is kept about the table's rows (a writer need not make a RowChange when not).
    bool hasWatchers(const QString& table) const { return !watchers_.empty() && watchers_.count(table.toUpper()); }

    // Called after a change scope rolls back, and after DDL on a table.
    using TableListener = std::function<void(const QString& tableUpper)>;
    int addDdlListener(TableListener l);
    int addRollbackListener(std::function<void()> l);
    void removeListener(int id);

private:
    friend class Statement;
    friend class ChangeScope;
    explicit Connection(const QString& path, sqlite3* db);
    std::unique_ptr<Statement> compile(const QString& sql);
    // Compiles the first statement of [begin, end); `tail` is where the next one starts. Null when none.
    std::unique_ptr<Statement> compileFirst(const char* begin, const char* end, const char*& tail);
    void afterExecute(Statement& s);
    void rollbackToScope(int depth, bool wrote) noexcept;
    void noteRollback() noexcept;
    [[noreturn]] void raise(int rc) const;
    // Throws while a statement waits for a lock: the engine cannot be used meanwhile.
    void refuseWhileWaiting() const;
    void endWait() { busy_.end(); }

    QString path_;
    sqlite3* db_;
    BusyWait busy_;
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
    std::unordered_map<QString, std::unique_ptr<Statement>> cache_;
    QHash<QString, quint64> writes_;
    quint64 rollbacks_ = 0;
    int scopeDepth_ = 0;
    quint64 writeSerial_ = 0;
    std::set<QString> marks_;  // raised by every statement that writes
    QString rowWriteTable_;
    std::unordered_map<QString, std::unordered_map<QString, std::unique_ptr<TableWatcher>>> watchers_;
    int nextListener_ = 1;
    std::vector<std::pair<int, TableListener>> ddlListeners_;
    std::vector<std::pair<int, std::function<void()>>> rollbackListeners_;

    // Collected by the authorizer while a statement is compiled.
    std::set<QString>* collectWrites_ = nullptr;
    std::set<QString>* collectDdl_ = nullptr;
    static int authorizer(void* self, int action, const char* a1, const char* a2, const char* db, const char* trig);
};

// One complete change: a SAVEPOINT inside the open transaction. commit()
// releases it (and commits the transaction when it is the outermost scope);
// a scope destroyed without commit() rolls its work back.
class ChangeScope {
public:
    explicit ChangeScope(Connection& conn);
    ~ChangeScope();
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    void commit();

private:
    Connection& conn_;
    int depth_;
    quint64 writesAtStart_;
    bool done_ = false;
};

// Text form of a value for messages and keys.
QString valueText(const QVariant& v);

}  // namespace sql
