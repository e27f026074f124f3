#include "database/dbroutines.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <memory>
#include <optional>

#include "database/configrec.h"
#include "database/global.h"
#include "database/prefsutil.h"
#include "database/regprefs.h"
#include "database/tconfigtable.h"
#include "database/tsortconftable.h"
#include "platform/prompts/prompts.h"

namespace {

constexpr int kRecentCount = 5;

// The preference store that InitDatabaseGlobals created, freed by DoneDatabaseGlobals.
std::unique_ptr<TCFPreferences> g_OwnedPreferences;

// A file whose settings or rules could not be read: closed as it was found
// (nothing that the loading began is committed) and kept off the recent list.
void DropUnloadedDatabase() noexcept {
    g_PathAndDB.clear();
    g_DBConn.reset();
}

// The folder part of a path, without its trailing "/".
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

}  // namespace

void OpenDB(const QString& path, bool newFile) {
    REG_WriteLastDatabasePath(folderOf(path));
    g_PathAndDB.clear();
    g_DBConn.reset();
    try {
        g_DBConn = sql::Connection::open(path);
    } catch (const sql::DatabaseError& e) {
        prompts::Refuse(QStringLiteral("Problem Opening Database '") + path + QStringLiteral("'.") + QLatin1Char('\r') +
                        e.message());
    }
    g_PathAndDB = path;
    if (newFile) return;
    try {
        {
            TConfigTable config;
            config.LoadConfigRecord();
        }
        {
            TSortConfTable rules;
            rules.BuildSortConfArray();
        }
        // Every window starts from the glossaries: a file without them is not ours either.
        {
            sql::StatementLease st = g_DBConn->prepare(QStringLiteral("select iGlosNum from GLOS limit 1"));
            st->step();
        }
        g_DBConn->releaseReadLock();
    } catch (const sql::DatabaseError& e) {
        DropUnloadedDatabase();
        // No settings table or no database at all: a file of another program. Any
        // other failure (a lock, a damaged file, a full disk) is said as it is.
        const int code = e.code();
        prompts::Refuse((code == SQLITE_ERROR || code == SQLITE_NOTADB
                             ? QStringLiteral("The File '") + path + QStringLiteral("' Is Not A glossavan Database.")
                             : QStringLiteral("Problem Opening Database '") + path + QStringLiteral("'.")) +
                        QLatin1Char('\r') + ValueForMessage(e.message()));
    } catch (...) {
        DropUnloadedDatabase();
        throw;
    }
}

QString DatabaseWriteProblem(const QString& path) {
    const QFileInfo info(path);
    // As the engine will find it: for the effective user, on the file system as mounted.
    const auto writable = [](const QString& name) {
        return faccessat(AT_FDCWD, QFile::encodeName(name).constData(), W_OK, AT_EACCESS) == 0;
    };
    if (!writable(path))
        return QStringLiteral("The File '") + path +
               QStringLiteral(
                   "' Is Read-Only: Changes To This Database Cannot Be Saved.\r\rTo Work In It, Choose "
                   "'Database Save As...' Off Of The File Menu And Save It As Something Else.");
    // Every change writes its journal beside the file.
    const QString folder = info.absolutePath();
    if (!writable(folder))
        return QStringLiteral("The Folder '") + folder +
               QStringLiteral("' Is Not Writable: Changes To The Database '") + info.fileName() +
               QStringLiteral(
                   "' Cannot Be Saved.\r\rTo Work In It, Choose 'Database Save As...' Off Of The File Menu "
                   "And Save It In Another Folder.");
    return QString();
}

void CloseCurrentDB() {
    if (g_PathAndDB.isEmpty()) return;
    if (g_DBConn) {
        try {
            g_DBConn->commitAndEnd();
        } catch (const sql::DatabaseError& e) {
            prompts::Refuse(QStringLiteral("Problem Closing Database '") + g_PathAndDB + QStringLiteral("'.") +
                            QLatin1Char('\r') + e.message());
        }
    }
    SaveOpendDBToRegistry(g_PathAndDB);
    g_PathAndDB.clear();
    g_DBConn.reset();
}

void DiscardCurrentDB() {
    if (g_PathAndDB.isEmpty()) return;
    const QString path = g_PathAndDB;
    g_PathAndDB.clear();
    // Closing without a commit rolls the change under way back.
    g_DBConn.reset();
    SaveOpendDBToRegistry(path);
}

void CompactOpenedDatabase() {
    if (!g_DBConn) throw sql::DatabaseError(QStringLiteral("No database is open"));
    sql::Connection& conn = *g_DBConn;
    std::exception_ptr failure;
    try {
        conn.commitAndEnd();
        conn.exec(QStringLiteral("VACUUM"));
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        conn.ensureTransaction();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

void SaveOpendDBToRegistry(const QString& path) {
    QStringList list = ReadOpenedDBListFromRegistry();
    list.removeAll(path);
    while (list.size() < kRecentCount) list.append(QString());
    list.prepend(path);
    REG_WriteOpenedDBList(list.mid(0, kRecentCount));
}

QStringList ReadOpenedDBListFromRegistry() {
    QStringList list;
    for (int i = 1; i <= kRecentCount; ++i) list.append(REG_ReadOpenedDB(i));
    return list;
}

void InitDatabaseGlobals() {
    if (!g_MacPreferences) {
        g_OwnedPreferences = std::make_unique<TCFPreferences>();
        g_MacPreferences = g_OwnedPreferences.get();
    }
    g_PathAndDB.clear();
    aSortConf.clear();
    ACopyExp.Clear();
    CopyFromGlos.clear();
}

void DoneDatabaseGlobals() noexcept {
    ACopyExp.Clear();
    CopyFromGlos.clear();
    if (g_DBConn) {
        try {
            g_DBConn->commitAndEnd();
        } catch (...) {
            // Nobody is left to tell; what was complete is already in the file.
        }
        g_DBConn.reset();
    }
    if (g_OwnedPreferences) {
        if (g_MacPreferences == g_OwnedPreferences.get()) g_MacPreferences = nullptr;
        g_OwnedPreferences.reset();
    }
    aSortConf.clear();
    g_PathAndDB.clear();
    Configuration = TConfigRec{};
}

QString CutName(const QString& name) {
    if (name.size() <= kNameSize) return name;
    qsizetype n = kNameSize;
    if (name.at(n - 1).isHighSurrogate()) --n;
    return name.left(n);
}

QString ValueForMessage(const QString& Value) {
    constexpr qsizetype kShown = 100;
    if (Value.size() <= kShown) return Value;
    qsizetype cut = kShown - 3;
    if (Value.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    return Value.left(cut) + QStringLiteral("...");
}

qint64 CountExpressions(qint64 GlosNo) {
    if (!g_DBConn) throw sql::DatabaseError(QStringLiteral("No Database Is Open."));
    const qint64 count = OnExpressionsOf(GlosNo, [GlosNo] {
        sql::StatementLease st =
            g_DBConn->prepare(QStringLiteral("select count(*) from EXP") + QString::number(GlosNo));
        return st->step() ? st->columnInt(0) : qint64(0);
    });
    g_DBConn->releaseReadLock();
    return count;
}

void RaiseIfExpressionsMissing(qint64 GlosNo) {
    std::optional<QString> name;
    try {
        {
            sql::StatementLease table = g_DBConn->prepare(
                QStringLiteral("select 1 from sqlite_master where type = 'table' and name = 'EXP%1'").arg(GlosNo));
            if (table->step()) return;
        }
        sql::StatementLease glos = g_DBConn->prepare(QStringLiteral("select cGlosName from GLOS where iGlosNum = ?"));
        glos->bind(1, QVariant(GlosNo));
        name = glos->step() ? glos->columnText(0) : QString::number(GlosNo);
    } catch (const sql::DatabaseError&) {
        return;  // what the file holds cannot be read either: the error under way says so
    }
    throw sql::DatabaseError(QStringLiteral("Glossary '") + ValueForMessage(CutName(*name)) +
                             QStringLiteral("' Is Damaged: Its Expressions Are Missing From The Database."));
}
