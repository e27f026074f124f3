#pragma once
// An open database with the tables an import needs, the scripted prompt seam,
// an in-memory preference store and the settings put back afterwards; helpers
// to plant source files and read back what a glossary holds.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <map>

#include "database/configrec.h"
#include "database/dbfixture.h"
#include "database/langslots.h"
#include "database/tfontstylestable.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "exchange/formexport.h"
#include "platform/office/xlsreader.h"
#include "support/files.h"
#include "support/prefsfixture.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"

namespace testing_support {

struct ImportFixture : ::testing::Test, OpenDbFixture {
    MemoryPreferences prefs;
    ScriptedPrompter prompter;
    TConfigRec savedConfiguration = Configuration;
    QTemporaryDir files;
    // The XLS helper where the build makes it: beside the program, not beside the tests.
    const office::XlsReader::Helper savedXlsHelper =
        office::XlsReader::UseHelper({QStringLiteral(GLOSSAVAN_XLS_HELPER), 0});

    ImportFixture() {
        { TFontStylesTable styles; }
        TSortConfTable rules;
        rules.CreateTable();
        rules.PopulateTableWithDefaults();
        rules.BuildSortConfArray();
        TGlosTable().CreateTable();
        Configuration = TConfigRec{};
    }
    ~ImportFixture() override {
        Configuration = savedConfiguration;
        office::XlsReader::UseHelper(savedXlsHelper);
    }

    // Answers an export command run on every glossary: the file `path`, the export window's
    // Export (`look` sees the window before and after it), and the message at the end.
    void answerExport(const QString& path, std::function<void(TfrmExport&)> look = {}) {
        prompter.answerFile(path);
        prompter.answerModal([look](QObject* o) {
            auto& form = *qobject_cast<TfrmExport*>(o);
            if (look) look(form);
            form.btnDoExport->click();
            if (look) look(form);
            return form.result();
        });
        prompter.answer(prompts::Ok);
    }

    QString plant(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // A stand-in for the XLS helper that lists through the real one and then, or at once when
    // `listing` is false too, gives no answer for half a minute.
    QString hangingXlsHelper(bool listing) {
        const QString path = plant(
            listing ? "rows-hang.sh" : "hang.sh",
            "#!/bin/sh\n" + (listing ? "[ \"$1\" = list ] && exec '" GLOSSAVAN_XLS_HELPER "' \"$@\"\n" : QByteArray()) +
                "exec sleep 30\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A glossary with these languages in slots 1, 2...; its number.
    int addGlossary(const QString& name, const QStringList& langs) {
        TGlosTable glos;
        glos.SelectAll();
        glos.DataSet->append();
        glos.SetValue("cGlosName", name);
        for (int i = 0; i < langs.size(); ++i) glos.SetValue(SlotColumn("cLang", i + 1), langs[i]);
        glos.DataSet->post();
        return int(glos.GetValue("iGlosNum").toLongLong());
    }

    // name -> number of every glossary, by name.
    std::map<QString, int> glossaries() {
        std::map<QString, int> out;
        const QStringList rows = column0(conn(), "select cGlosName || char(9) || iGlosNum from GLOS");
        for (const QString& r : rows) out[r.section('\t', 0, 0)] = r.section('\t', 1).toInt();
        return out;
    }
    // The glossary's languages, slots 1 to 12 joined by "|" (a blank slot empty), trailing empty slots left out.
    QString languages(int glos) {
        QStringList parts;
        for (int i = 1; i <= kLanguageSlots; ++i) parts << QStringLiteral("ifnull(trim(cLang%1), '')").arg(i);
        QString all =
            column0(conn(),
                    QStringLiteral("select %1 from GLOS where iGlosNum = %2").arg(parts.join(" || '|' || ")).arg(glos))
                .value(0);
        while (all.endsWith("|")) all.chop(1);
        return all;
    }
    // The texts of the glossary's rows in the given slots, "|"-joined (NULL as "~"), in row order.
    QStringList rows(int glos, int langCount, sql::Connection* on = nullptr) {
        QStringList parts;
        for (int i = 1; i <= langCount; ++i) parts << QStringLiteral("ifnull(cExp%1, '~')").arg(i);
        return column0(
            on ? *on : conn(),
            QStringLiteral("select %1 from EXP%2 order by iExpNum").arg(parts.join(" || '|' || ")).arg(glos));
    }
};

}  // namespace testing_support
