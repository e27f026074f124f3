#include "workspace/backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <memory>

#include "database/configrec.h"
#include "platform/prompts/prompts.h"
#include "platform/sql/dbcopy.h"
#include "support/qelfunc.h"
#include "workspace/formmessage.h"

namespace {

constexpr int kStampLength = 15;  // yyyymmdd_hhnnss

TBackupClock& backupClock() {
    static TBackupClock clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

// The database file's folder, its name without the last extension, and that extension with its dot.
struct TBackupName {
    QString folder;  // with the trailing "/"
    QString base;
    QString extension;

    explicit TBackupName(const QString& path) {
        const QFileInfo info(path);
        folder = info.absolutePath();
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        base = dot < 0 ? name : name.left(dot);
        extension = dot < 0 ? QString() : name.mid(dot);
    }

    QString prefix() const { return base + kBackupMarker; }

    QString fileName(const QDateTime& time) const {
        return prefix() + QLocale::c().toString(time, QStringLiteral("yyyyMMdd_HHmmss")) + extension;
    }

    // A name made by fileName(): the prefix and the extension as they are, a time stamp between.
    bool matches(const QString& name) const {
        if (name.size() != prefix().size() + kStampLength + extension.size()) return false;
        if (!name.startsWith(prefix()) || !name.endsWith(extension)) return false;
        const QStringView stamp = QStringView(name).mid(prefix().size(), kStampLength);
        for (qsizetype i = 0; i < kStampLength; ++i) {
            const bool ok = i == 8 ? stamp[i] == QLatin1Char('_') : (stamp[i] >= u'0' && stamp[i] <= u'9');
            if (!ok) return false;
        }
        return true;
    }
};

}  // namespace

QStringList ListDatabaseBackups(const QString& Path) {
    const TBackupName name(Path);
    QStringList found;
    const QDir folder(name.folder);
    // Regular files only: a link or a folder of a backup's name is never deleted.
    for (const QString& entry : folder.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System))
        if (name.matches(entry)) found << name.folder + entry;
    // Same prefix and a fixed-width stamp: the order of the names is the order of the times.
    std::sort(found.begin(), found.end());
    return found;
}

void BackupDatabase(const QString& Path, const QDateTime& Now) {
    // A backup is never backed up.
    if (QelPosCaseInsensitive(kBackupMarker, QFileInfo(Path).fileName()) > 0) return;

    QString failure;
    {
        const std::unique_ptr<TfrmMessage> progress(CreateForm<TfrmMessage>(nullptr));
        progress->SetDisplayCancel(false);
        progress->SetMessage(QStringLiteral("Making A Database Backup, Please Wait ..."));
        progress->ShowDrawn();

        const TBackupName name(Path);
        const int keep = Configuration.DatabaseBackupsToKeep;
        QStringList existing = ListDatabaseBackups(Path);

        QString made;
        if (keep > 0) {
            const QString target = name.folder + name.fileName(Now.isValid() ? Now : backupClock()());
            try {
                sql::copyDatabase(Path, target, true);  // a backup keeps its database's permissions
                made = target;
            } catch (const sql::DatabaseError& e) {
                failure = e.message();
            }
        }
        // Without a new copy the existing ones are all the user has: none is deleted for it.
        if (failure.isEmpty()) {
            existing.removeAll(made);  // replaced within the same second: it is the new one
            const qsizetype keepExisting = std::max(0, keep - 1);
            for (qsizetype i = 0; i < existing.size() - keepExisting; ++i) QFile::remove(existing[i]);
        }
    }
    if (!failure.isEmpty())
        prompts::MessageDlg(QStringLiteral("Problem Making A Database Backup.\r\r") + failure, prompts::MsgType::Error,
                            prompts::Ok);
}

TBackupClock SetBackupClock(TBackupClock clock) {
    TBackupClock previous = backupClock();
    backupClock() = clock ? std::move(clock) : TBackupClock([] { return QDateTime::currentDateTime(); });
    return previous;
}
