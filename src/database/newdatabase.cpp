#include "database/newdatabase.h"

#include <QFile>
#include <QFileInfo>

#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/tconfigtable.h"
#include "database/texptable.h"
#include "database/tfontstylestable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "platform/prompts/prompts.h"

namespace {

constexpr int kMaxLanguageWidth = 210;
const QString kProbeText = QStringLiteral("it does not really matter what we search for");

// Closes a new file that could not be completed, without committing, and deletes
// it when this command made it.
void abandonNewDB(const QString& path, bool existedBefore) noexcept {
    g_DBConn.reset();
    g_PathAndDB.clear();
    if (existedBefore) return;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

}  // namespace

void CreateNewDB(const QString& Path) {
    const bool existedBefore = QFileInfo::exists(Path);
    bool opened = false;
    try {
        // Created here, the file gets the permission bits of a new file under the user's mask (the database
        // library would give its own).
        if (!existedBefore) {
            QFile made(Path);
            if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) made.close();
        }
        OpenDB(Path, true);
        opened = true;
        {
            // The whole file is made as one change: it is complete, or nothing of it is kept.
            sql::ChangeScope scope(*g_DBConn);
            {
                // Constructing them runs their migrations; the font styles table's
                // creates FONTSTYLES with its styles, the others find nothing to do.
                TGlosTable glos;
                TSortConfTable rules;
                TFontStylesTable styles;
                TConfigTable config;
                glos.CreateTable();
                rules.CreateTable();
                rules.PopulateTableWithDefaults();
                config.CreateTable();
            }
            scope.commit();
        }
        CloseCurrentDB();
    } catch (...) {
        const QString error = prompts::describeCurrentException();
        if (opened)
            abandonNewDB(Path, existedBefore);
        else if (!existedBefore)
            QFile::remove(Path);
        prompts::ShowError(QStringLiteral("Error Creating New Database.") + QLatin1Char('\r') + error);
        throw prompts::SilentAbort();
    }
}

QString CheckDatabase(const TTextWidthMeasurer& measureText) {
    QString report;
    TGlosTable glos;
    glos.SelectAll();
    sql::Dataset& ds = *glos.DataSet;
    const int pointSize = Configuration.DefaultGridFontSize;

    for (ds.first(); !ds.eof(); ds.next()) {
        const QString glosName = ValueForMessage(glos.GetValue(QStringLiteral("cGlosName")).toString());
        for (int i = 1; i <= 12; ++i) {
            const sql::Field& lang = ds.fieldByName(QStringLiteral("cLang") + QString::number(i));
            if (lang.isNull()) continue;
            const QString language = lang.asString();
            if (measureText(language, pointSize) <= kMaxLanguageWidth) continue;
            report += QStringLiteral("* Glossary \"") + glosName + QStringLiteral("\" - ") +
                      QStringLiteral("Language \"") + ValueForMessage(language) + QStringLiteral("\" ") +
                      QStringLiteral(
                          "may be too long.  If getting an access violation when trying to open this "
                          "glossary, ") +
                      QStringLiteral("then try shortening this language.") + QLatin1Char('\r');
        }
    }

    for (ds.first(); !ds.eof(); ds.next()) {
        const QString glosName = ValueForMessage(glos.GetValue(QStringLiteral("cGlosName")).toString());
        TExpTable exp(ds.fieldByName(QStringLiteral("iGlosNum")).asInteger());
        try {
            exp.SelectAndSearch(1, kProbeText, false);
        } catch (...) {
            report += QStringLiteral("* Glossary \"") + glosName + QStringLiteral("\" - ") +
                      QStringLiteral("the underlying expressions table appears to be missing.  If you get an error ") +
                      QStringLiteral(
                          "stating that \"... ERROR: no such table: EXP...\" when trying to open this "
                          "glossary, then ") +
                      QStringLiteral("you should delete this glossary.") + QLatin1Char('\r');
        }
    }
    return report;
}
