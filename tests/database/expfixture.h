#pragma once
// A database with the default rules, the glossaries table and one glossary
// whose languages are given, for the expressions table tests.

#include <QRandomGenerator>

#include "database/configrec.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "dbfixture.h"
#include "support/prefsfixture.h"

namespace testing_support {

class ExpDbFixture : public OpenDbFixture {
public:
    ExpDbFixture() {
        TSortConfTable rules;
        rules.CreateTable();
        rules.PopulateTableWithDefaults();
        rules.BuildSortConfArray();
        TGlosTable glos;
        glos.CreateTable();
        saved_ = Configuration;
    }
    ~ExpDbFixture() { Configuration = saved_; }

    // Inserts a glossary with these language names by slot (1-based; empty = unused); returns its number.
    int addGlossary(const QString& name, const QStringList& langs) {
        TGlosTable glos;
        glos.SelectAll();
        glos.DataSet->append();
        glos.SetValue("cGlosName", name);
        for (int i = 0; i < langs.size(); ++i)
            if (!langs[i].isEmpty()) glos.SetValue(QStringLiteral("cLang%1").arg(i + 1), langs[i]);
        glos.DataSet->post();
        return int(glos.GetValue("iGlosNum").toLongLong());
    }

    // Posts one expression through the table's rules (texts by active slot order).
    static void postRow(TExpTable& t, const QStringList& texts) {
        t.DataSet->append();
        const QList<int> active = t.ActiveSlots();
        for (int i = 0; i < texts.size() && i < active.size(); ++i)
            t.SetValue(QStringLiteral("cExp%1").arg(active[i]), texts[i]);
        t.DataSet->post();
    }

    // The expression numbers in the dataset's order.
    static QStringList numbers(TExpTable& t) {
        QStringList out;
        for (int i = 0; i < t.DataSet->recordCount(); ++i) out << t.DataSet->cell(i, t.DataSet->fieldByName("iExpNum").index()).toString();
        return out;
    }

    MemoryPreferences prefs;
    TConfigRec saved_;
};

}  // namespace testing_support
