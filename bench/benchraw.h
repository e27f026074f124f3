#pragma once
// What the figures share: the clock; for their floors raw SQLite handles, binding,
// stepping; and fresh copies of the cached database for the figures that write.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>

// A memory figure of the process from /proc/self/status ("VmRSS:", "VmHWM:"), in MB.
inline double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const qsizetype keyLength = qsizetype(std::strlen(key));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(keyLength).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The process's resident memory in MB.
inline double rssMb() {
    return statusMb("VmRSS:");
}

// The peak resident memory in MB (since the start, or since the last reset through /proc/self/clear_refs).
inline double peakRssMb() {
    return statusMb("VmHWM:");
}

// Milliseconds of a steady clock.
inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Raw() { sqlite3_close_v2(db); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
        return s;
    }
    sqlite3_stmt* prepare(const QString& sql) { return prepare(sql.toUtf8().constData()); }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

inline void bindText(sqlite3_stmt* s, int i, const QString& t) {
    const QByteArray b = t.toUtf8();
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// One post's floor: `upd` (set the text and key of a row, by number) in its own transaction.
inline void rawPostUpdate(Raw& raw, sqlite3_stmt* upd, const QString& text, const QString& key, qint64 num) {
    raw.exec("BEGIN");
    bindText(upd, 1, text);
    bindText(upd, 2, key);
    sqlite3_bind_int64(upd, 3, num);
    sqlite3_step(upd);
    sqlite3_reset(upd);
    raw.exec("COMMIT");
}

// Steps every row of a statement, reading every column as text; the number of rows.
inline qint64 stepAll(sqlite3_stmt* s) {
    qint64 n = 0, bytes = 0;
    const int cols = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++n;
        for (int c = 0; c < cols; ++c) {
            sqlite3_column_text(s, c);
            bytes += sqlite3_column_bytes(s, c);
        }
    }
    sqlite3_reset(s);
    return n + (bytes & 0);
}

// A writable copy of `path` beside it, named `name`, replacing an earlier one.
inline QString copyOf(const QString& path, const QString& name) {
    const QString to = QFileInfo(path).dir().filePath(name);
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    QFile::copy(path, to);
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return to;
}

// The floor of a bulk insert: one prepared INSERT of every row's four texts and
// their keys (row.text[l], row.key[l]) into EXP1, in one transaction.
template <class Rows>
void rawInsertRows(Raw& raw, const Rows& rows) {
    sqlite3_stmt* ins = raw.prepare(
        "insert into EXP1 (cExp1, cSort1, cExp2, cSort2, cExp3, cSort3, cExp4, cSort4) values (?,?,?,?,?,?,?,?)");
    raw.exec("BEGIN");
    for (const auto& row : rows) {
        for (int l = 0; l < 4; ++l) {
            bindText(ins, 2 * l + 1, row.text[l]);
            bindText(ins, 2 * l + 2, row.key[l]);
        }
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    raw.exec("COMMIT");
    sqlite3_finalize(ins);
}
