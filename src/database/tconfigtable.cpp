/*
 * Keeps the database's settings as name/value rows in the CONFIG table and copies them into the
 * global Configuration, next to the per-user settings held in the preference store.
 * LoadConfigRecord reads each setting with its own select through ConfigExists, which leaves the
 * row in Query for the caller to read. Whole numbers are checked against their bounds, and
 * problems are gathered into one warning. The save methods turn each setting into an update or an
 * insert, run them as one batch, and only then change Configuration. The constructor adds the memo
 * column to tables that lack it.
 */
#include "database/tconfigtable.h"

#include "database/columntypes.h"
#include "database/regprefs.h"
#include "platform/prompts/prompts.h"
#include "support/qelfunc.h"

namespace {

const QString kGridFontSize = QStringLiteral("Default Grid Font Size");
const QString kColWidth = QStringLiteral("Default Expression Column Width");
const QString kRowHeight = QStringLiteral("Default Expression Row Height");
const QString kCheckDuplicates = QStringLiteral("Check For Duplicate Expressions");
const QString kMGSGlosNums = QStringLiteral("Multi Glossary Search Glos Nums");
const QString kFontStylesByLanguage = QStringLiteral("Choose Font Styles By Language");

QString quoted(const QString& s) {
    // Doubles each single quote so the text can sit inside an SQL literal: it's becomes 'it''s'.
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QString yesNo(bool value) {
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

// A text read as a Boolean by the dataset layer: true when it begins with Y or T.
bool textAsBoolean(const QString& s) {
    // "Yes", "TRUE" and "y" give true; "NO", "" and any other first letter give false.
    if (s.isEmpty()) return false;
    const QChar c = s.at(0).toUpper();
    return c == QLatin1Char('Y') || c == QLatin1Char('T');
}

}  // namespace

TConfigTable::TConfigTable() {
    RunMigration();
}

bool TConfigTable::PerformSelect() {
    // Drops the fields declared for the last select, so the fields come from this statement's
    // columns.
    ResetFields();
    return TBaseTable::PerformSelect();
}

bool TConfigTable::SelectAll() {
    // Always false, because this table is read one setting at a time.
    return false;
}

void TConfigTable::UpdateTableStructure() {
    SelectClause = QStringLiteral("select cConfigMemo");
    FromClause = QStringLiteral("from CONFIG");
    WhereClause.clear();
    try {
        // A failing select on cConfigMemo is taken to mean the column is missing, and it is added;
        // another program's lock is passed on by RethrowIfInUse instead.
        PerformSelect();
    } catch (...) {
        RethrowIfInUse();
        SQLList.clear();
        SQLList << QStringLiteral("alter table CONFIG add cConfigMemo ") + GetMemoDataTypeDefinition();
        ExecuteSQLFromStringList();
    }
}

bool TConfigTable::ConfigExists(const QString& key) {
    SelectClause = QStringLiteral("select cConfigValue, cConfigMemo");
    FromClause = QStringLiteral("from CONFIG");
    // The key is quoted into the where clause rather than passed as a parameter; both value
    // columns are selected so the caller can read either one from Query.
    WhereClause = QStringLiteral("where cConfigName = ") + quoted(key);
    return PerformSelect();
}

void TConfigTable::CreateTable() {
    SQLList.clear();
    SQLList << QStringLiteral("create table CONFIG (cConfigName ") + GetTextDataTypeDefinition() +
                   QStringLiteral(", ") + QStringLiteral("cConfigValue") + QLatin1Char(' ') +
                   GetTextDataTypeDefinition() + QStringLiteral(", ") + QStringLiteral("cConfigMemo") +
                   QLatin1Char(' ') + GetMemoDataTypeDefinition() + QLatin1Char(')');
    // The unique index keeps one row per name, which SetValueStatement relies on when it updates
    // by name.
    SQLList << QStringLiteral("create unique index CONFIG_1 on CONFIG (cConfigName)");
    ExecuteSQLFromStringList();
}

void TConfigTable::LoadConfigRecord() {
    TConfigRec& c = Configuration;
    // What could not be used, for one message at the end.
    QStringList unusable;
    const auto readInt = [&](const QString& key, const TConfigBounds& bounds) -> qint32 {
        QString stored;
        try {
            // A missing row, a NULL value or any error while reading gives the default with no
            // message; only stored text that cannot be used is reported.
            if (!ConfigExists(key)) return bounds.Default;
            const QVariant v = Query->fieldByName(QStringLiteral("cConfigValue")).value();
            if (v.isNull()) return bounds.Default;
            stored = v.toString();
        } catch (...) {
            return bounds.Default;
        }
        QString problem;
        try {
            const qint32 n = QelStrToInt(stored);
            if (bounds.Holds(n)) return n;
            problem = QStringLiteral("%1 is not between %2 and %3").arg(n).arg(bounds.Low).arg(bounds.High);
        } catch (const EConvertError&) {
            // Text longer than 40 characters is cut and marked with "..." so the message stays
            // short.
            const QString shown = stored.size() > 40 ? stored.left(40) + QStringLiteral("...") : stored;
            problem = QLatin1Char('"') + shown + QStringLiteral("\" is not a whole number");
        }
        unusable << QStringLiteral("The setting \"") + key + QStringLiteral("\" of this database cannot be used: ") +
                        problem + QStringLiteral(".\rIts default (") + QString::number(bounds.Default) +
                        QStringLiteral(") is used.");
        // For example, a stored "abc" adds a line ending in "is not a whole number" to the list,
        // and the default is returned.
        return bounds.Default;
    };
    c.DefaultGridFontSize = readInt(kGridFontSize, kGridFontSizeBounds);
    c.DefaultExpressionColWidth = readInt(kColWidth, kExpressionColWidthBounds);
    c.DefaultExpressionRowHeight = readInt(kRowHeight, kExpressionRowHeightBounds);
    try {
        c.CheckForDuplicateExpressions =
            ConfigExists(kCheckDuplicates) &&
            textAsBoolean(Query->fieldByName(QStringLiteral("cConfigValue")).value().toString());
    } catch (...) {
        // An error here is handled like the integer reads: the flag is turned off.
        c.CheckForDuplicateExpressions = false;
    }

    // From here on an error ends the load: CONFIG cannot be read at all.
    if (ConfigExists(kMGSGlosNums))
        c.MultiGlossarySearchGlosNums = Query->fieldByName(QStringLiteral("cConfigMemo")).value().toString();
    else
        c.MultiGlossarySearchGlosNums.clear();
    // Only the exact text YES counts here, unlike the duplicates flag, which takes any text
    // starting with Y or T.
    c.ChooseFontStylesByLanguage =
        ConfigExists(kFontStylesByLanguage) &&
        Query->fieldByName(QStringLiteral("cConfigValue")).value().toString() == QLatin1String("YES");
    // Every unusable setting is shown in one warning, separated by blank lines.
    if (!unusable.isEmpty())
        prompts::MessageDlg(unusable.join(QStringLiteral("\r\r")), prompts::MsgType::Warning, prompts::Ok, prompts::Ok);
}

void LoadUserConfigRecord() {
    TConfigRec& c = Configuration;
    // Stays false when any read throws, for example when the store is not open, so PreferencesRead
    // tells whether the whole set was read.
    c.PreferencesRead = false;
    c.UseLegacyFind = REG_ReadUseLegacyFind();
    c.CheckForUpdatesFrequency = REG_ReadCheckForUpdatesFrequency();
    c.DatabaseBackupsToKeep = REG_ReadDatabaseBackupsToKeep();
    c.HasCursorOnExpressionsOpen = REG_ReadHasCursonOnExpressionOpen();
    c.CheckForNewsFrequency = REG_ReadCheckForNewsFrequency();
    c.DoExpCountInGlosIndex = REG_ReadDoExpCountInGlosIndex();
    c.GridQuickEditing = REG_ReadGridQuickEditing();
    c.EditExpressionsInSeparateWindow = REG_ReadEditExpressionsInSeparateWindow();
    c.SearchAsYouTypeInExp = REG_ReadSearchAsYouTypeInExp();
    c.PreferencesRead = true;
}

// Nothing here flushes, so the values reach the disk only when the store is flushed or freed.
void SaveUserConfigRecord(const TConfigRec& c) {
    REG_WriteUseLegacyFind(c.UseLegacyFind);
    REG_WriteCheckForUpdatesFrequency(c.CheckForUpdatesFrequency);
    REG_WriteDatabaseBackupsToKeep(c.DatabaseBackupsToKeep);
    REG_WriteHasCursonOnExpressionOpen(c.HasCursorOnExpressionsOpen);
    REG_WriteCheckForNewsFrequency(c.CheckForNewsFrequency);
    REG_WriteDoExpCountInGlosIndex(c.DoExpCountInGlosIndex);
    REG_WriteGridQuickEditing(c.GridQuickEditing);
    REG_WriteEditExpressionsInSeparateWindow(c.EditExpressionsInSeparateWindow);
    REG_WriteSearchAsYouTypeInExp(c.SearchAsYouTypeInExp);
}

void TConfigTable::SaveConfigRecord(const TConfigRec& Rec) {
    // A copy: Rec may be Configuration itself, which is assigned only at the end.
    const TConfigRec c = Rec;
    SQLList.clear();
    // Each call runs a select through ConfigExists, so whether a setting is updated or inserted is
    // decided while the batch is built.
    const auto add = [this](const QString& key, const QString& column, const QString& value) {
        SQLList << SetValueStatement(key, column, value);
    };
    const QString value = QStringLiteral("cConfigValue");
    add(kGridFontSize, value, QString::number(c.DefaultGridFontSize));
    add(kColWidth, value, QString::number(c.DefaultExpressionColWidth));
    add(kRowHeight, value, QString::number(c.DefaultExpressionRowHeight));
    add(kCheckDuplicates, value, yesNo(c.CheckForDuplicateExpressions));
    add(kMGSGlosNums, QStringLiteral("cConfigMemo"), c.MultiGlossarySearchGlosNums);
    add(kFontStylesByLanguage, value, yesNo(c.ChooseFontStylesByLanguage));
    // Closes the query left open by those selects before the batch reuses it.
    if (Query->active()) Query->close();

    // The database's rows as one change first: when they fail, neither the
    // preferences nor the settings in force have taken anything.
    ExecuteSQLFromStringList();
    SaveUserConfigRecord(c);
    Configuration = c;
}

QString TConfigTable::SetValueStatement(const QString& key, const QString& column, const QString& value) {
    if (ConfigExists(key))
        return QStringLiteral("update CONFIG set ") + column + QStringLiteral(" = ") + quoted(value) +
               QStringLiteral(" where cConfigName = ") + quoted(key);
    // A new row gets only the name and the one given column; the other value column is not set.
    return QStringLiteral("insert into CONFIG (cConfigName, ") + column + QStringLiteral(") Values (") + quoted(key) +
           QLatin1Char(',') + quoted(value) + QLatin1Char(')');
}

void TConfigTable::SaveMultiGlossarySearchGlosNums(const QString& GlosNums) {
    SQLList.clear();
    SQLList << SetValueStatement(kMGSGlosNums, QStringLiteral("cConfigMemo"), GlosNums);
    if (Query->active()) Query->close();
    ExecuteSQLFromStringList();
    // Configuration changes only after the batch has succeeded.
    Configuration.MultiGlossarySearchGlosNums = GlosNums;
}
