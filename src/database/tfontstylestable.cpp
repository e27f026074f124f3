/*
 * Keeps the FONTSTYLES table of 27 fixed rows: it creates and fills the table when a file lacks
 * it, selects one style or all of them, and turns the attributes blob into a record and back.
 * Every select goes through PerformSelect, which declares the three fields and then runs the base
 * select on the clauses that SelectAll or SelectOneFontStyle set just before. The before-post,
 * before-insert and before-delete hooks enforce the fixed set of styles. Filling the table clears
 * the query's beforePost handler while it writes and puts it back on leaving, even after an error.
 */
#include "database/tfontstylestable.h"

#include "database/columntypes.h"
#include "database/global.h"
#include "platform/prompts/prompts.h"

#include <utility>

namespace {

// Doubles each single quote and wraps the text in quotes, so a'b becomes 'a''b', one SQL string
// literal.
QString quoted(const QString& s) {
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

const QString kFontAttr = QStringLiteral("cFontAttr");

}  // namespace

TFontStylesTable::TFontStylesTable() {
    RunMigration();
}

bool TFontStylesTable::PerformSelect() {
    ResetFields();
    sql::Field& code =
        DeclareField(QStringLiteral("cCode"), sql::FieldType::String, QStringLiteral("Font Styles Code"), 2);
    code.readOnly = true;
    code.key = true;
    DeclareField(QStringLiteral("cDesc"), sql::FieldType::String, QStringLiteral("Font Styles Description"), 40);
    DeclareField(kFontAttr, sql::FieldType::Blob, QStringLiteral("Font Styles Attributes"), 0, false);
    return TBaseTable::PerformSelect();
}

bool TFontStylesTable::SelectAll() {
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from FONTSTYLES");
    WhereClause.clear();
    // A blank sorts before any letter, so the default code "  " comes before "A ".
    OrderByClause = QStringLiteral("order by cCode");
    return PerformSelect();
}

bool TFontStylesTable::SelectOneFontStyle(const QString& Code) {
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from FONTSTYLES");
    // The match is exact: "A" without its trailing blank finds no row, since the stored code is "A
    // ".
    WhereClause = QStringLiteral("where cCode = ") + quoted(Code);
    OrderByClause.clear();
    return PerformSelect();
}

TLangFontAttrRec TFontStylesTable::GetFontAttr(const QString& Code) {
    // Closes the query on every way out, including an exception from the select or the conversion;
    // an error from the close is swallowed so it never replaces the result or an error already on
    // its way.
    struct CloseAfter {
        sql::Query& q;
        ~CloseAfter() {
            try {
                q.close();
            } catch (...) {
            }
        }
    } closeAfter{*Query};
    // A code without a row, or a select that finds nothing, leaves this default in place.
    TLangFontAttrRec result = DefaultLangFontAttr();
    if (SelectOneFontStyle(Code)) result = FontAttrFieldToRec();
    return result;
}

void StoreFontAttrValue(sql::Dataset& ds, const QString& fieldName, const QVariant& value) {
    // The row is edited here only when it is in neither Edit nor Insert state; a row already being
    // changed is left for its caller to post.
    const bool startedEdit = ds.state() != sql::DsState::Edit && ds.state() != sql::DsState::Insert;
    if (startedEdit) ds.edit();
    try {
        ds.fieldByName(fieldName).setValue(value);
        if (startedEdit) ds.post();
    } catch (...) {
        // Cancels only while the edit begun here is still open after the failure.
        if (startedEdit && ds.state() == sql::DsState::Edit) {
            try {
                ds.cancel();
            } catch (...) {
                // The first error is the one reported.
            }
        }
        throw;
    }
}

void TFontStylesTable::FontAttrToField(const TLangFontAttrRec& Attr) {
    StoreFontAttrValue(*DataSet, kFontAttr, LangFontAttrToBytes(Attr));
}

TLangFontAttrRec TFontStylesTable::FontAttrFieldToRec() const {
    return LangFontAttrFromBytes(DataSet->fieldByName(kFontAttr).value().toByteArray());
}

void TFontStylesTable::CreateTable() {
    SQLList.clear();
    SQLList << QStringLiteral("create table FONTSTYLES (cCode ") + GetTextDataTypeDefinition() + QStringLiteral(", ") +
                   QStringLiteral("cDesc") + QLatin1Char(' ') + GetTextDataTypeDefinition() + QStringLiteral(", ") +
                   QStringLiteral("cFontAttr") + QLatin1Char(' ') + GetBlobDataTypeDefinition() + QLatin1Char(')');
    SQLList << QStringLiteral("create unique index FONTSTYLES_1 on FONTSTYLES (cCode)");
    ExecuteSQLFromStringList();
}

void TFontStylesTable::PopulateTableWithDefaults() {
    // The rows and their attributes are one change: none or all of them.
    if (!Query->connection()) throw sql::DatabaseError(QStringLiteral("No database is open"));
    sql::ChangeScope scope(*Query->connection());
    const QString insert = QStringLiteral("insert into FONTSTYLES (cCode, cDesc) Values (");
    SQLList.clear();
    SQLList << insert + quoted(QStringLiteral("  ")) + QLatin1Char(',') + quoted(QStringLiteral("Default Font Style")) +
                   QLatin1Char(')');
    // Gives 26 rows, one per letter, for 27 with the default row; for example, code "B " with the
    // description "Font Style B".
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString L(QChar{letter});
        SQLList << insert + quoted(L + QLatin1Char(' ')) + QLatin1Char(',') +
                       quoted(QStringLiteral("Font Style ") + L) + QLatin1Char(')');
    }
    ExecuteSQLFromStringList();

    // The default style is given its attributes too: the rule against editing it is off meanwhile.
    struct Restore {
        sql::Query& q;
        sql::Dataset::Handler saved;
        ~Restore() { q.beforePost = std::move(saved); }
    } restore{*Query, std::exchange(Query->beforePost, nullptr)};
    // Selects again so the rows just inserted are in the dataset; each row is in browse state, so
    // FontAttrToField posts it at once.
    SelectAll();
    for (DataSet->first(); !DataSet->eof(); DataSet->next()) FontAttrToField(DefaultLangFontAttr());
    scope.commit();
}

void TFontStylesTable::CustomBeforePost(sql::Dataset& ds) {
    TBaseTable::CustomBeforePost(ds);
    // A row in Edit state whose code is blank after trimming is the default style; inserts are
    // refused separately.
    if (ds.state() == sql::DsState::Edit &&
        ds.fieldByName(QStringLiteral("cCode")).value().toString().trimmed().isEmpty())
        prompts::Refuse(QStringLiteral("You Cannot Edit The Default Font Style."));
}

void TFontStylesTable::CustomBeforeDelete(sql::Dataset& ds) {
    TBaseTable::CustomBeforeDelete(ds);
    prompts::Refuse(QStringLiteral("You Cannot Delete Font Styles."));
}

void TFontStylesTable::CustomBeforeInsert(sql::Dataset& ds) {
    TBaseTable::CustomBeforeInsert(ds);
    prompts::Refuse(QStringLiteral("You Cannot Insert Font Styles."));
}

void TFontStylesTable::UpdateTableStructure() {
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from FONTSTYLES");
    WhereClause.clear();
    try {
        PerformSelect();
    } catch (...) {
        // Any select failure that RethrowIfInUse lets through is treated as a file without
        // FONTSTYLES.
        RethrowIfInUse();
        // A file without font styles gets all 27 in one change: none or all.
        if (!Query->connection()) throw;
        sql::ChangeScope scope(*Query->connection());
        CreateTable();
        PopulateTableWithDefaults();
        scope.commit();
    }
    // The query is closed afterwards; an error from the close is ignored.
    try {
        Query->close();
    } catch (...) {
    }
}
