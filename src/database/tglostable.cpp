/*
 * Keeps the GLOS glossary table: it creates the table, adds the font-code columns to an older one,
 * declares the fields, selects rows and checks each post and delete. A select builds its column
 * list from the table's live columns. Each name and language column is cut to kNameSize characters
 * unless StoredNames is set. PerformSelect then declares the fields and orders the rows by the
 * name's key. CustomBeforePost checks the name and the languages, refuses or renames duplicate
 * names, and makes the glossary's TExpTable follow the languages added or removed before it
 * recomputes cGlosSort. CustomAfterPost creates the expressions table for a new glossary, and
 * CustomBeforeDelete drops it.
 */
#include "database/tglostable.h"

#include <optional>

#include "database/columntypes.h"
#include "database/configrec.h"
#include "database/dbroutines.h"
#include "database/global.h"
#include "database/langslots.h"
#include "database/regprefs.h"
#include "database/texptable.h"
#include "database/tfontstylestable.h"
#include "database/tsortconftable.h"
#include "platform/prompts/prompts.h"

using sql::Dataset;
using sql::DsState;
using sql::Field;
using sql::FieldType;

namespace {

// An invalid QVariant, which holds no value at all, counts as NULL just like a null one.
bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// A value read as text; NULL, or a value that is no text, reads as empty.
QString textOf(const QVariant& v) {
    // A value that cannot become a QString reads as empty rather than as whatever toString would
    // give.
    if (isNullValue(v) || !v.canConvert<QString>()) return QString();
    return v.toString();
}

// Leading and trailing blanks and control characters removed.
QString trimmedText(const QString& s) {
    // Every code unit up to 0x20 counts as blank, so tabs, carriage returns and other control
    // characters are stripped along with spaces: "\t Fr\r\n" becomes "Fr".
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// The columns read cut: the glossary's name, its key (read only to be made again
// from the name when the row is posted) and the language names.
bool IsNameColumn(const QString& column) {
    if (column.compare(QLatin1String("cGlosName"), Qt::CaseInsensitive) == 0 ||
        column.compare(QLatin1String("cGlosSort"), Qt::CaseInsensitive) == 0)
        return true;
    // Slots are numbered from 1 to kLanguageSlots, the same numbering CreateTable uses when it
    // builds the column names.
    for (int i = 1; i <= kLanguageSlots; ++i)
        if (column.compare(SlotColumn("cLang", i), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A font-style code as stored: trimmed, in capitals, at least two characters.
QString normalisedFontCode(const QString& code) {
    // Only ASCII a–z are raised, by subtracting 32; accented letters keep their case. A short code
    // is padded with spaces, so "b" becomes "B " and an empty code becomes two spaces. A longer
    // code is kept whole.
    QString c = trimmedText(code);
    for (QChar& ch : c)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ch = QChar(ch.unicode() - 32);
    while (c.size() < 2) c += QLatin1Char(' ');
    return c;
}

}  // namespace

TGlosTable::TGlosTable() {
    // This runs for every instance, including the lookup table that CustomBeforePost builds on
    // each post.
    RunMigration();
}

bool TGlosTable::IsLanguageInUse(const QVariant& name) {
    // A slot holding a single space, which an insert stores in each empty slot, counts as not in
    // use.
    return !trimmedText(textOf(name)).isEmpty();
}

void TGlosTable::CreateTable() {
    const QString text = GetTextDataTypeDefinition();
    // The columns go iGlosNum, cGlosName, cGlosSort, then cLang1, cFontCode1, cLang2, cFontCode2
    // and so on. iGlosNum takes the auto-increment type, and CustomAfterPost falls back on the
    // connection's last row id when the field comes back null.
    QString create = QStringLiteral("create table GLOS (iGlosNum ") + GetAutoIncDataTypeDefinition() +
                     QStringLiteral(", cGlosName ") + text + QStringLiteral(", cGlosSort ") + text;
    for (int i = 1; i <= kLanguageSlots; ++i) {
        create += QStringLiteral(", ") + SlotColumn("cLang", i) + QLatin1Char(' ') + text;
        create += QStringLiteral(", ") + SlotColumn("cFontCode", i) + QLatin1Char(' ') + text;
    }
    create += QStringLiteral(",  cLangOrder ") + text + QStringLiteral(",  lMemoExp ") +
              GetBooleanDataTypeDefinition() + QStringLiteral(",  cFontAttr ") + GetBlobDataTypeDefinition() +
              QLatin1Char(')');
    // The list is emptied first so that statements left over from an earlier call are not run
    // again.
    SQLList.clear();
    SQLList << create;
    // GLOS_1 keeps the numbers unique; GLOS_2 indexes the name's sort key.
    SQLList << QStringLiteral("create unique index GLOS_1 on GLOS (iGlosNum)");
    SQLList << QStringLiteral("create index GLOS_2 on GLOS (cGlosSort)");
    ExecuteSQLFromStringList();
}

void TGlosTable::UpdateTableStructure() {
    sql::Connection* conn = Query->connection();
    // With no connection there is nothing to inspect, so the table is left as it is.
    if (!conn) return;
    // Only a GLOS table without the font-code columns needs the work; anything else
    // (no GLOS yet, columns already there) is left untouched without running a
    // statement that would fail.
    bool hasTable = false;
    bool hasFontCodes = false;
    {
        sql::StatementLease st = conn->prepare(QStringLiteral("select name from pragma_table_info('GLOS')"));
        while (st->step()) {
            hasTable = true;
            if (st->columnText(0).compare(QLatin1String("cFontCode1"), Qt::CaseInsensitive) == 0) hasFontCodes = true;
        }
    }
    conn->releaseReadLock();
    if (!hasTable || hasFontCodes) return;

    // The column additions and the fill belong to one change that is committed only after both
    // lists have run.
    sql::ChangeScope scope(*conn);
    SQLList.clear();
    for (int i = 1; i <= kLanguageSlots; ++i)
        SQLList << QStringLiteral("alter table GLOS add ") + SlotColumn("cFontCode", i) + QLatin1Char(' ') +
                       GetTextDataTypeDefinition();
    ExecuteSQLFromStringList();
    SQLList.clear();
    // Existing rows get two spaces in each new column, the same value an edit stores for a NULL
    // code.
    for (int i = 1; i <= kLanguageSlots; ++i)
        SQLList << QStringLiteral("update GLOS set ") + SlotColumn("cFontCode", i) + QStringLiteral(" = '  '");
    ExecuteSQLFromStringList();
    scope.commit();
}

bool TGlosTable::PerformSelect(bool Ascending) {
    ResetFields();
    Field& num =
        DeclareField(QStringLiteral("iGlosNum"), FieldType::Integer, QStringLiteral("Glossary Number"), 0, false);
    // Marking the number as the key makes it the column that identifies a row when changes are
    // written back.
    num.key = true;
    DeclareField(QStringLiteral("cGlosName"), FieldType::String, QStringLiteral("Glossary Name"), 35, true);
    DeclareField(QStringLiteral("cGlosSort"), FieldType::String, QStringLiteral("Glossary Sort"), 0, false);
    // The setting is read at select time, so the font-code fields exist only if it was on then.
    // CustomBeforePost looks them up with findField for that reason.
    const bool fontCodes = Configuration.ChooseFontStylesByLanguage;
    for (int i = 1; i <= kLanguageSlots; ++i) {
        DeclareField(SlotColumn("cLang", i), FieldType::String, SlotColumn("Language ", i), 15, true);
        if (fontCodes)
            DeclareField(SlotColumn("cFontCode", i), FieldType::String, SlotColumn("Font Code ", i), 2, true);
    }
    DeclareField(QStringLiteral("cLangOrder"), FieldType::String, QStringLiteral("Language Order"), 0, false);
    Field& memo = DeclareField(QStringLiteral("lMemoExp"), FieldType::Boolean,
                               QStringLiteral("Unlimited Field Widths?"), 0, false);
    memo.readOnly = true;
    DeclareField(QStringLiteral("cFontAttr"), FieldType::Blob, QStringLiteral("Font Attributes"), 0, false);
    // The rows are ordered by the key in capitals. When Ascending is false, " desc" reverses the
    // order.
    OrderByClause = QStringLiteral("order by upper(cGlosSort)");
    if (!Ascending) OrderByClause += QStringLiteral(" desc");
    return TBaseTable::PerformSelect();
}

QString TGlosTable::SelectColumns() const {
    // Every column is read at its full stored length.
    if (StoredNames) return QStringLiteral("select *");
    sql::Connection* conn = Query->connection();
    // Unlike UpdateTableStructure, which just returns, a select with no connection is an error.
    if (!conn) throw sql::DatabaseError(QStringLiteral("No database is open"));
    QStringList columns;
    sql::StatementLease st = conn->prepare(QStringLiteral("select name from pragma_table_info('GLOS')"));
    while (st->step()) {
        const QString name = st->columnText(0);
        // The column name is quoted as an SQL identifier with any double quote doubled, so a
        // column named a"b becomes "a""b".
        const QString column =
            QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        // Only text values are cut, with substr, to their first kNameSize characters. NULLs and
        // values of other types pass through unchanged, and the alias keeps the column's own name.
        columns << (IsNameColumn(name)
                        ? QStringLiteral("case when typeof(%1) = 'text' then substr(%1, 1, %2) else %1 end as %1")
                              .arg(column)
                              .arg(kNameSize)
                        : column);
    }
    // No GLOS table: the select fails with SQLite's own words.
    return columns.isEmpty() ? QStringLiteral("select *")
                             : QStringLiteral("select ") + columns.join(QStringLiteral(", "));
}

bool TGlosTable::SelectAll() {
    // The sort direction comes from the stored preference.
    SelectClause = SelectColumns();
    FromClause = QStringLiteral("from GLOS");
    WhereClause.clear();
    return PerformSelect(REG_ReadGlossarySortAscending());
}

bool TGlosTable::SelectOneGlos(qint64 GlosNo) {
    SelectClause = SelectColumns();
    FromClause = QStringLiteral("from GLOS");
    // The number goes into the where clause as formatted digits. The result is always ascending.
    WhereClause = QStringLiteral("where iGlosNum = ") + QString::number(GlosNo);
    return PerformSelect(true);
}

bool TGlosTable::FindGlosNo(qint64 GlosNo) {
    // Controls stay disabled during the scan so that attached views do not follow each row. The
    // local Enable object turns them back on at every exit, including an exception.
    DataSet->disableControls();
    struct Enable {
        Dataset& ds;
        ~Enable() { ds.enableControls(); }
    } enable{*DataSet};
    const Field& num = DataSet->fieldByName(QStringLiteral("iGlosNum"));
    DataSet->first();
    while (!DataSet->eof()) {
        // A row with a NULL number never matches.
        if (!num.isNull() && num.asInteger() == GlosNo) return true;
        DataSet->next();
    }
    return false;
}

int TGlosTable::GetNumberOfLanguages() const {
    int n = 0;
    // Slots are counted wherever they are, so slots 1 and 5 in use give 2.
    for (int i = 1; i <= kLanguageSlots; ++i)
        if (IsLanguageInUse(DataSet->fieldByName(SlotColumn("cLang", i)).value())) ++n;
    return n;
}

TLangFontAttrArray TGlosTable::FontAttrFieldToArray() const {
    return LangFontAttrArrayFromBytes(DataSet->fieldByName(QStringLiteral("cFontAttr")).value().toByteArray());
}

void TGlosTable::FontAttrArrayToField(const TLangFontAttrArray& Value) {
    StoreFontAttrValue(*DataSet, QStringLiteral("cFontAttr"), LangFontAttrArrayToBytes(Value));
}

void TGlosTable::CheckNameAndLanguages(const QVariant& name, const std::array<QVariant, kLanguageSlots>& languages) {
    // Both a null QVariant and a name that trims to nothing, such as "  \t", are refused.
    if (name.isNull() || trimmedText(textOf(name)).isEmpty())
        prompts::Refuse(QStringLiteral("Glossary Name Cannot Be Blank!"));
    QString langs[kLanguageSlots];
    // Names are compared trimmed and with case: " Fr" and "Fr\t" clash, but "French" and "french"
    // do not. Slots not in use stay empty and are skipped.
    for (int i = 0; i < kLanguageSlots; ++i)
        if (IsLanguageInUse(languages[size_t(i)])) langs[i] = trimmedText(textOf(languages[size_t(i)]));
    for (int i = 0; i < kLanguageSlots; ++i)
        for (int j = i + 1; j < kLanguageSlots; ++j)
            if (!langs[i].isEmpty() && langs[i] == langs[j])
                prompts::Refuse(QStringLiteral("Cannot Have Duplicate Languages."));
}

void TGlosTable::CustomBeforePost(Dataset& ds) {
    // The base class's checks run before the glossary's own.
    TBaseTable::CustomBeforePost(ds);

    Field& nameField = ds.fieldByName(QStringLiteral("cGlosName"));
    std::array<QVariant, kLanguageSlots> languages;
    // The slot columns are numbered from 1, but the array is indexed from 0.
    for (int i = 0; i < kLanguageSlots; ++i) languages[size_t(i)] = ds.fieldByName(SlotColumn("cLang", i + 1)).value();
    CheckNameAndLanguages(nameField.value(), languages);

    // The duplicate search runs through a separate table with its own query, so ds keeps its
    // current row. Only the number is selected.
    TGlosTable lookup;
    lookup.SelectClause = QStringLiteral("select iGlosNum");
    lookup.FromClause = QStringLiteral("from GLOS");

    if (ds.state() == DsState::Edit) {
        const qint64 glosNo = ds.fieldByName(QStringLiteral("iGlosNum")).asInteger();

        if (Configuration.ChooseFontStylesByLanguage) {
            std::optional<TFontStylesTable> styles;
            for (int i = 1; i <= kLanguageSlots; ++i) {
                Field* code = ds.findField(SlotColumn("cFontCode", i));
                if (!code) continue;  // not declared: the setting changed after the select
                // A NULL code becomes two spaces and any other code is normalised. The result is
                // written back, so the row stores the normalised form.
                const QString now = code->isNull() ? QStringLiteral("  ") : normalisedFontCode(textOf(code->value()));
                code->setValue(now);
                // The styles table is built once, at the first declared code, and reused for every
                // slot after it.
                if (!styles) styles.emplace();
                // Every declared code, a blank one included, must name an existing font style or
                // the post is refused.
                if (!styles->SelectOneFontStyle(now))
                    prompts::Refuse(QStringLiteral("Invalid Font Style Code ") + ValueForMessage(now));
            }
        }

        // The name goes in as a parameter and must match exactly. The row's own number is excluded
        // so that saving without a rename finds no clash.
        lookup.WhereClause = QStringLiteral("where iGlosNum <> ") + QString::number(glosNo) + QStringLiteral(" and ") +
                             QStringLiteral("cGlosName") + QStringLiteral(" = ") +
                             lookup.AddParameter(nameField.value(), FieldType::String);
        // The parameterless PerformSelect runs the lookup's own clauses. It returns true when any
        // other glossary holds this name.
        if (lookup.PerformSelect()) prompts::Refuse(QStringLiteral("You Cannot Have Glossaries With The Same Name."));

        // Languages cleared are removals, languages given to an empty slot are additions;
        // a slot renamed keeps its expressions.
        bool removed[kLanguageSlots] = {};
        bool added[kLanguageSlots] = {};
        QString list;
        bool anyChange = false;
        // For example, old "German" and new "" is a removal, old " " and new "Spanish" is an
        // addition, and old "Fr" and new "French" is neither.
        for (int i = 0; i < kLanguageSlots; ++i) {
            const Field& f = ds.fieldByName(SlotColumn("cLang", i + 1));
            const QString oldName = textOf(f.oldValue());
            const QString newName = textOf(f.value());
            removed[i] = !trimmedText(oldName).isEmpty() && trimmedText(newName).isEmpty();
            added[i] = trimmedText(oldName).isEmpty() && !trimmedText(newName).isEmpty();
            // The removed names are collected with carriage returns between them for the
            // confirmation message.
            if (removed[i]) list += ValueForMessage(oldName) + QLatin1Char('\r');
            anyChange = anyChange || removed[i] || added[i];
        }
        // The question is asked only when at least one language is removed. Answering no throws
        // SilentAbort, which ends the post with no further message.
        if (!list.isEmpty() &&
            !prompts::AskYesNo(QStringLiteral("Are You Sure You Want To Remove These Languages?") +
                               QStringLiteral("\r\r") + list + QLatin1Char('\r') +
                               QStringLiteral("Doing So Will Remove Associated Expressions Which Cannot Be Undone.")))
            throw prompts::SilentAbort();
        if (anyChange) {
            // These statements run inside the post's change: should the post fail
            // later, they are undone together with it.
            TExpTable exp{glosNo};
            Field& attr = ds.fieldByName(QStringLiteral("cFontAttr"));
            for (int i = 0; i < kLanguageSlots; ++i) {
                if (removed[i]) {
                    // The slot's expressions are removed, and its font attributes are reset in the
                    // row. The field is read again for each removed slot, so resets made for
                    // earlier slots are kept.
                    exp.RemoveLanguage(i + 1);
                    TLangFontAttrArray attrs = LangFontAttrArrayFromBytes(attr.value().toByteArray());
                    attrs[size_t(i)] = DefaultLangFontAttr();
                    attr.setValue(LangFontAttrArrayToBytes(attrs));
                } else if (added[i]) {
                    exp.AddLanguage(i + 1);
                }
            }
        }
        // The stored language order names the languages in use only, whoever removed one
        // and whatever order the window that posts had read.
        if (Field* order = ds.findField(QStringLiteral("cLangOrder")); order && !order->isNull()) {
            QStringList kept;
            for (const QString& item : textOf(order->value()).split(QLatin1Char('/'))) {
                bool number = false;
                const int slot = item.trimmed().toInt(&number);
                if (!number || slot < 1 || slot > kLanguageSlots ||
                    IsLanguageInUse(ds.fieldByName(SlotColumn("cLang", slot)).value()))
                    kept << item;
            }
            const QString now = kept.join(QLatin1Char('/'));
            if (now != textOf(order->value())) order->setValue(now);
        }
    } else if (ds.state() == DsState::Insert) {
        // A taken name on insert is renamed rather than refused. If "Main" exists, "Main - 1" is
        // tried, then "Main - 2", and the first free one is used. k stays 0 when the name is free,
        // and then the field is left alone.
        const QString name = textOf(nameField.value());
        lookup.WhereClause = QStringLiteral("where cGlosName = ") + lookup.AddParameter(name, FieldType::String);
        int k = 0;
        while (lookup.PerformSelect()) {
            ++k;
            lookup.WhereClause =
                QStringLiteral("where cGlosName = ") +
                lookup.AddParameter(name + QStringLiteral(" - ") + QString::number(k), FieldType::String);
        }
        if (k > 0) nameField.setValue(name + QStringLiteral(" - ") + QString::number(k));

        for (int i = 1; i <= kLanguageSlots; ++i) {
            Field& lang = ds.fieldByName(SlotColumn("cLang", i));
            // NULL slots become a single space, which IsLanguageInUse treats as unused.
            if (lang.isNull()) lang.setValue(QStringLiteral(" "));
        }
        TLangFontAttrArray defaults;
        // A new glossary starts with the default attribute record in every slot.
        defaults.fill(DefaultLangFontAttr());
        ds.fieldByName(QStringLiteral("cFontAttr")).setValue(LangFontAttrArrayToBytes(defaults));
    }

    // The key of the name as the row holds it: a name read cut and left as it was keeps its
    // stored text, and its key is made from the part read.
    ds.fieldByName(QStringLiteral("cGlosSort")).setValue(TSortConfTable::StringToSortString(textOf(nameField.value())));
}

void TGlosTable::CustomBeforeDelete(Dataset& ds) {
    TBaseTable::CustomBeforeDelete(ds);
    const Field& nameField = ds.fieldByName(QStringLiteral("cGlosName"));
    // A NULL name shows as <NULL> in the question.
    const QString name = nameField.isNull() ? QStringLiteral("<NULL>") : ValueForMessage(nameField.asString());
    // When ConfirmDelete is false, the delete goes ahead without asking.
    if (ConfirmDelete && !prompts::AskYesNo(QStringLiteral("Delete Glossary '") + name +
                                            QStringLiteral("' And Associated Expressions?  Note That This Cannot Be "
                                                           "Undone.")))
        throw prompts::SilentAbort();
    // Dropped inside the delete's change: a delete that fails brings the table back.
    // A glossary whose expressions table is already gone is deleted all the same; a drop
    // that fails (the file locked by another program, a write error) stops the delete.
    TExpTable exp(ds.fieldByName(QStringLiteral("iGlosNum")).asInteger());
    exp.DropTable();
}

void TGlosTable::CustomAfterPost(Dataset& ds) {
    TBaseTable::CustomAfterPost(ds);
    // Only an insert needs a new expressions table. The state is read from StateBeforePost because
    // ds has already left Insert by now.
    if (StateBeforePost != DsState::Insert) return;
    // The write-back has put the new row id into the row as its key; the expressions
    // table is created inside the post's change, so a failure here takes the new
    // glossary row back out of the file as well.
    const Field& num = ds.fieldByName(QStringLiteral("iGlosNum"));
    // If the key is still NULL after the post, the connection's last inserted row id is taken as
    // the new number.
    const qint64 newNo = num.isNull() ? Query->connection()->lastInsertRowId() : num.asInteger();
    TExpTable exp(newNo);
    exp.CreateTable(ds);
}
