#pragma once
// What the copy and paste tests share: a database with glossaries, the scripted
// prompter, and the language match-up answered as a user would.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "database/expfixture.h"
#include "database/global.h"
#include "support/scriptedprompter.h"
#include "workspace/formlanguagematchup.h"

namespace testing_support {

struct PasteFixture : ExpDbFixture {
    ScriptedPrompter prompter;

    PasteFixture() {
        Configuration.DefaultGridFontSize = 12;
        Configuration.CheckForDuplicateExpressions = true;
        ACopyExp.Clear();
        CopyFromGlos.clear();
    }
    ~PasteFixture() {
        ACopyExp.Clear();
        CopyFromGlos.clear();
    }

    // The next match-up window: shown, `act` done on it, then OK (or Cancel).
    void answerMatchup(std::function<void(TfrmLanguageMatchup&)> act = {}, bool ok = true) {
        prompter.answerModal([act, ok](QObject* o) {
            auto* m = qobject_cast<TfrmLanguageMatchup*>(o);
            EXPECT_NE(m, nullptr);
            if (!m) return int(mrCancel);
            m->show();
            if (act) act(*m);
            if (!ok) return int(mrCancel);
            m->btnOKClick();
            return m->result();
        });
    }
    // The texts of one column of a glossary's expressions as the file holds them (committed), by number.
    QStringList stored(int glos, const QString& column) {
        auto c = db.second();
        return column0(*c, QStringLiteral("select %1 from EXP%2 order by iExpNum").arg(column).arg(glos));
    }
    QString storedLanguage(int glos, int slot) {
        auto c = db.second();
        return column0(*c, QStringLiteral("select cLang%1 from GLOS where iGlosNum = %2").arg(slot).arg(glos)).join("");
    }
    // Sets a language of a glossary through another table object, as another window would.
    void setLanguage(int glos, int slot, const QString& name) {
        TGlosTable t;
        ASSERT_TRUE(t.SelectOneGlos(glos));
        t.DataSet->edit();
        t.SetValue(SlotColumn("cLang", slot), name);
        t.DataSet->post();
    }
};

}  // namespace testing_support
