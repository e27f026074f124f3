/*
 * Maps named settings onto text values in the open preference store, under keys built from a
 * section and a name. Every typed reader goes through readConverted, which fetches the text with
 * the default's own text as fallback and then converts it, so a missing key and an unreadable one
 * both end at the default. Every typed writer turns its value into the same text form and calls
 * the string writer. Both sides reach the store through preferences(), so nothing here may run
 * while no store is open.
 */
#include "database/regprefs.h"

#include <stdexcept>

#include "database/prefsutil.h"
#include "support/qelinfo.h"

namespace {

// Throws std::logic_error when g_MacPreferences is null, so a read or write made with no store
// open fails loudly instead of doing nothing.
TCFPreferences& preferences() {
    if (!g_MacPreferences) throw std::logic_error("The preference store is not open");
    return *g_MacPreferences;
}

// The stored form of a Boolean; the bool reader treats only the integer 1 as true, so "1" reads
// back as true and "0" as false.
QString boolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The year is not padded; month and day are padded to two digits with zeros, which keeps them at
// the fixed places where the date reader cuts the text.
QString dateText(QDate date) {
    return QString::number(date.year()) + '-' + QelPadLeft(QString::number(date.month()), 2, '0') + '-' +
           QelPadLeft(QString::number(date.day()), 2, '0');
}

const QString kForms = QStringLiteral("\\Forms");

// Joins the form's name and the property with one space: "Main" and "Top" give "Main Top", stored
// as "\Forms-Main Top".
QString formKey(const QString& formName, const char* property) {
    return formName + ' ' + QLatin1String(property);
}

}  // namespace

// A section of only blanks counts as none; any other section is used untrimmed, so key "Top" in
// section "\Forms" gives "\Forms-Top".
QString GetKeyNameForMac(const QString& key, const QString& section) {
    return section.trimmed().isEmpty() ? key : section + '-' + key;
}

// Every typed reader and named getter ends here, in GetAppStringDef with the composed name, which
// returns def when the key is missing.
QString REG_ReadValue(const QString& key, const QString& def, const QString& section) {
    return preferences().GetAppStringDef(GetKeyNameForMac(key, section), def);
}

QString REG_ReadValue(const QString& key, const char* def, const QString& section) {
    return REG_ReadValue(key, QString::fromUtf8(def), section);
}

namespace {

// Reads the text under the key (the default's text when absent) and converts it;
// a text that does not convert is noted for the user and the default is used.
template <typename T, typename Convert>
T readConverted(const QString& key, const QString& section, T def, const QString& defText, Convert convert) {
    TCFPreferences& store = preferences();
    const QString name = GetKeyNameForMac(key, section);
    // The default's text is the fallback, so a missing key converts back into def through the same
    // path as a stored one.
    const QString text = store.GetAppStringDef(name, defText);
    try {
        return convert(text);
    } catch (const EConvertError& e) {
        // Only EConvertError is caught: the store is given the name, the message and the default's
        // text, and def is returned; any other exception reaches the caller.
        store.NoteUnreadableValue(name, e.message(), defText);
        return def;
    }
}

}  // namespace

int REG_ReadValue(const QString& key, int def, const QString& section) {
    return readConverted(key, section, def, QString::number(def),
                         [](const QString& text) { return QelStrToInt(text); });
}

// "1" gives true, any other whole number such as "2" gives false, and text that is not a number
// gives def.
bool REG_ReadValue(const QString& key, bool def, const QString& section) {
    return readConverted(key, section, def, boolText(def), [](const QString& text) { return QelStrToInt(text) == 1; });
}

QDate REG_ReadValue(const QString& key, QDate def, const QString& section) {
    return readConverted(key, section, def, dateText(def), [](const QString& text) {
        // Builds the date from fixed pieces of the text (year, month, day) as dateText lays them
        // out; a piece that is not a number throws EConvertError from QelStrToInt.
        const QDate date(QelStrToInt(QelSubStr(text, 1, 4)), QelStrToInt(QelSubStr(text, 6, 2)),
                         QelStrToInt(QelSubStr(text, 9, 2)));
        // Parts such as month 13 only yield an invalid QDate, so that case is sent down the same
        // EConvertError path to the default.
        if (!date.isValid()) throw EConvertError(QStringLiteral("\"%1\" is not a valid date").arg(text));
        return date;
    });
}

// Every typed writer ends here; nothing here flushes, so the value reaches the disk only when a
// caller flushes or the store is freed.
void REG_WriteValue(const QString& key, const QString& value, const QString& section) {
    preferences().SetAppString(GetKeyNameForMac(key, section), value);
}

void REG_WriteValue(const QString& key, const char* value, const QString& section) {
    REG_WriteValue(key, QString::fromUtf8(value), section);
}

void REG_WriteValue(const QString& key, int value, const QString& section) {
    REG_WriteValue(key, QString::number(value), section);
}

void REG_WriteValue(const QString& key, bool value, const QString& section) {
    REG_WriteValue(key, boolText(value), section);
}

void REG_WriteValue(const QString& key, QDate value, const QString& section) {
    REG_WriteValue(key, dateText(value), section);
}

// Each read passes the field's current value as its default, so a key never written leaves that
// field unchanged.
void REG_ReadFormInformation(const QString& formName, TFormInformation& info) {
    info.Height = REG_ReadValue(formKey(formName, "Height"), info.Height, kForms);
    info.Width = REG_ReadValue(formKey(formName, "Width"), info.Width, kForms);
    info.WindowState = REG_ReadValue(formKey(formName, "Window State"), info.WindowState, kForms);
    info.Top = REG_ReadValue(formKey(formName, "Top"), info.Top, kForms);
    info.Left = REG_ReadValue(formKey(formName, "Left"), info.Left, kForms);
    // Turns a stored minimised state into normal so the window does not reopen minimised.
    if (info.WindowState == 1) info.WindowState = 0;
}

void REG_WriteFormInformation(const QString& formName, const TFormInformation& info) {
    // A maximised window skips the geometry, keeping the last stored normal size and position for
    // when it is restored.
    if (info.WindowState != 2) {
        REG_WriteValue(formKey(formName, "Height"), info.Height, kForms);
        REG_WriteValue(formKey(formName, "Width"), info.Width, kForms);
        REG_WriteValue(formKey(formName, "Top"), info.Top, kForms);
        REG_WriteValue(formKey(formName, "Left"), info.Left, kForms);
    }
    REG_WriteValue(formKey(formName, "Window State"), info.WindowState, kForms);
    preferences().Flush();
}

namespace {
const QDate kNeverChecked(2000, 1, 1);
QString openedDBKey(int index) {
    return QStringLiteral("Opened Database") + QString::number(index);
}
// Contains AppInfo.Version, so each program version has its own key and starts again from the
// default true.
QString showWhatsNewKey() {
    return QStringLiteral("Show Whats New ") + AppInfo.Version;
}
}  // namespace

QString REG_ReadOpenedDB(int index) {
    return REG_ReadValue(openedDBKey(index), QString());
}
void REG_WriteOpenedDB(int index, const QString& path) {
    REG_WriteValue(openedDBKey(index), path);
    preferences().Flush();
}
void REG_WriteOpenedDBList(const QStringList& paths) {
    // Shifted by one: paths.at(0) becomes entry 1.
    for (int i = 0; i < paths.size(); ++i) REG_WriteValue(openedDBKey(i + 1), paths.at(i));
    preferences().Flush();  // once for the whole list
}

QString REG_ReadLastDatabasePath() {
    return REG_ReadValue("Last Database Path", SysInfo.DocumentsDir);
}
void REG_WriteLastDatabasePath(const QString& path) {
    REG_WriteValue("Last Database Path", path);
    preferences().Flush();
}

QString REG_ReadLastImportExportPath() {
    return REG_ReadValue("Last Import Export Path", SysInfo.DocumentsDir);
}
void REG_WriteLastImportExportPath(const QString& path) {
    REG_WriteValue("Last Import Export Path", path);
}

QString REG_ReadFromEmail() {
    return REG_ReadValue("From Email Address", QString());
}
void REG_WriteFromEmail(const QString& address) {
    REG_WriteValue("From Email Address", address);
}

bool REG_ReadUseLegacyFind() {
    return REG_ReadValue("Use Legacy Find", false);
}
void REG_WriteUseLegacyFind(bool value) {
    REG_WriteValue("Use Legacy Find", value);
}

bool REG_ReadSpeedUpMGSSearching() {
    return REG_ReadValue("Speed Up Searches In Multi Glossary Search", false);
}
void REG_WriteSpeedUpMGSSearching(bool value) {
    REG_WriteValue("Speed Up Searches In Multi Glossary Search", value);
}

int REG_ReadCheckForUpdatesFrequency() {
    return REG_ReadValue("Check For Updates Frequency", 30);
}
void REG_WriteCheckForUpdatesFrequency(int days) {
    REG_WriteValue("Check For Updates Frequency", days);
}

QDate REG_ReadLastCheckForUpdates() {
    return REG_ReadValue("Last Checked For Updates Date", kNeverChecked);
}
void REG_WriteLastCheckForUpdates(QDate date) {
    REG_WriteValue("Last Checked For Updates Date", date);
}

int REG_ReadDatabaseBackupsToKeep() {
    return REG_ReadValue("Database Backups To Keep", 3);
}
void REG_WriteDatabaseBackupsToKeep(int count) {
    REG_WriteValue("Database Backups To Keep", count);
}

int REG_ReadHasCursonOnExpressionOpen() {
    // The key is used exactly as spelled; changing the text would lose values already stored under
    // it.
    return REG_ReadValue("Has The Curson Upon Expressions Opening", 0);
}
void REG_WriteHasCursonOnExpressionOpen(int value) {
    REG_WriteValue("Has The Curson Upon Expressions Opening", value);
}

int REG_ReadCheckForNewsFrequency() {
    return REG_ReadValue("Check For News Frequency", 7);
}
void REG_WriteCheckForNewsFrequency(int days) {
    REG_WriteValue("Check For News Frequency", days);
}

QDate REG_ReadLastCheckForNews() {
    return REG_ReadValue("Last Checked For News Date", kNeverChecked);
}
void REG_WriteLastCheckForNews(QDate date) {
    REG_WriteValue("Last Checked For News Date", date);
}

bool REG_ReadDoExpCountInGlosIndex() {
    return REG_ReadValue("Do Expression Count In Glossary Index", true);
}
void REG_WriteDoExpCountInGlosIndex(bool value) {
    REG_WriteValue("Do Expression Count In Glossary Index", value);
}

bool REG_ReadGridQuickEditing() {
    return REG_ReadValue("Enable Quick Editing In Grids", false);
}
void REG_WriteGridQuickEditing(bool value) {
    REG_WriteValue("Enable Quick Editing In Grids", value);
}

bool REG_ReadGlossarySortAscending() {
    return REG_ReadValue("Glossary Sort Ascending", true);
}
void REG_WriteGlossarySortAscending(bool value) {
    REG_WriteValue("Glossary Sort Ascending", value);
}

bool REG_ReadEditExpressionsInSeparateWindow() {
    return REG_ReadValue("Edit Expressions In A Separate Window", false);
}
void REG_WriteEditExpressionsInSeparateWindow(bool value) {
    REG_WriteValue("Edit Expressions In A Separate Window", value);
}

bool REG_ReadShowWhatsNew() {
    return REG_ReadValue(showWhatsNewKey(), true);
}
void REG_WriteShowWhatsNew(bool value) {
    REG_WriteValue(showWhatsNewKey(), value);
    preferences().Flush();
}

bool REG_ReadSearchAsYouTypeInExp() {
    return REG_ReadValue("Search As You Type In Expressions", true);
}
void REG_WriteSearchAsYouTypeInExp(bool value) {
    REG_WriteValue("Search As You Type In Expressions", value);
}
