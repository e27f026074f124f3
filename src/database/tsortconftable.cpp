#include "database/tsortconftable.h"

#include "database/columntypes.h"

namespace {

struct DefaultRule {
    char16_t from;
    const char* to;
};

// In the order they are inserted; they apply in the table's sorted order.
constexpr DefaultRule kDefaultRules[] = {
    {u'\'', " "},     {u'"', " "},      {u'\u00E0', "a"}, {u'\u00E2', "a"},  {u'\u00E4', "a"}, {u'\u00E7', "c"},
    {u'\u00E9', "e"}, {u'\u00E8', "e"}, {u'\u00EA', "e"}, {u'\u00ED', "i"},  {u'\u00EE', "i"}, {u'\u00F1', "n"},
    {u'\u00F3', "o"}, {u'\u00F4', "o"}, {u'\u00F6', "o"}, {u'\u00DF', "ss"}, {u'\u00FC', "u"},
};

QString quotedLiteral(const QString& s) {
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

}  // namespace

TSortConfTable::TSortConfTable() {
    RunMigration();
}

void TSortConfTable::CreateTable() {
    SQLList.clear();
    SQLList << QStringLiteral("create table SORTCONF (cFromString ") + GetTextDataTypeDefinition() +
                   QStringLiteral(", ") + QStringLiteral("cToString") + QLatin1Char(' ') + GetTextDataTypeDefinition() +
                   QLatin1Char(')');
    SQLList << QStringLiteral("create unique index SORTCONF_1 on SORTCONF (cFromString, cToString)");
    ExecuteSQLFromStringList();
}

void TSortConfTable::PopulateTableWithDefaults() {
    SQLList.clear();
    for (const DefaultRule& r : kDefaultRules) {
        const QString placeholder = AddParameter(QString(QChar(r.from)), sql::FieldType::WideString);
        SQLList << QStringLiteral("insert into SORTCONF (cFromString, cToString) Values (") + placeholder +
                       QLatin1Char(',') + quotedLiteral(QString::fromUtf8(r.to)) + QLatin1Char(')');
    }
    ExecuteSQLFromStringList();
}

bool TSortConfTable::PerformSelect() {
    ResetFields();
    // Rules are written back by both columns: two rules may share a From text.
    DeclareField(QStringLiteral("cFromString"), sql::FieldType::String, QStringLiteral("From String"), 20).key = true;
    DeclareField(QStringLiteral("cToString"), sql::FieldType::String, QStringLiteral("To String"), 20).key = true;
    return TBaseTable::PerformSelect();
}

bool TSortConfTable::SelectAll() {
    SelectClause = QStringLiteral("select *");
    FromClause = QStringLiteral("from SORTCONF");
    WhereClause.clear();
    OrderByClause = QStringLiteral("order by cFromString, cToString");
    return PerformSelect();
}

void TSortConfTable::BuildSortConfArray() {
    aSortConf.clear();
    SelectAll();
    std::vector<TSortConfRec> rules;
    const int n = DataSet->recordCount();
    rules.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const QVariant from = DataSet->cell(i, 0);
        const QVariant to = DataSet->cell(i, 1);
        rules.push_back(
            {from.isNull() ? QStringLiteral(" ") : from.toString(), to.isNull() ? QStringLiteral(" ") : to.toString()});
    }
    aSortConf = std::move(rules);
}

QString TSortConfTable::StringToSortString(const QString& S) {
    QString r = S;
    for (const TSortConfRec& rule : aSortConf) {
        // A rule without a From text finds nothing.
        if (rule.FromString.isEmpty()) continue;
        if (r.contains(rule.FromString)) r.replace(rule.FromString, rule.ToString);
    }
    QChar* p = r.data();
    for (qsizetype i = 0, n = r.size(); i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= u'a' && c <= u'z') p[i] = QChar(c - 32);
    }
    return r;
}
