#pragma once
// Generating the bench databases through the program's own tables: a new file
// written as "<path>.part" and renamed into place once complete, glossaries of
// the four bench languages, and rows inserted with their sort keys.

#include <QFile>
#include <QString>
#include <functional>
#include <random>
#include <vector>

#include "database/dbroutines.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/tglostable.h"
#include "database/tsortconftable.h"
#include "platform/sql/connection.h"

constexpr int kBenchLangs = 4;

// Makes `path` by running `fill` on a new database opened in its place.
inline void GenerateBenchDatabase(const QString& path, const std::function<void()>& fill) {
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    CreateNewDB(part);
    OpenDB(part, false);
    fill();
    CloseCurrentDB();
    QFile::rename(part, path);
}

// A glossary of the bench languages; its number.
inline int AddBenchGlossary(const QString& name) {
    TGlosTable glos;
    glos.SelectAll();
    glos.DataSet->append();
    glos.SetValue(QStringLiteral("cGlosName"), name);
    const char* langs[kBenchLangs] = {"English", "Français", "Deutsch", "Español"};
    for (int l = 0; l < kBenchLangs; ++l)
        glos.SetValue(QStringLiteral("cLang%1").arg(l + 1), QString::fromUtf8(langs[l]));
    glos.DataSet->post();
    return int(glos.GetValue(QStringLiteral("iGlosNum")).toLongLong());
}

// Inserts `rows` rows into glossary `glos` in one change; `row(i, text, key)`
// fills the texts and sort keys of row i.
inline void InsertBenchRows(int glos, qint64 rows,
                            const std::function<void(qint64, QString (&)[kBenchLangs], QString (&)[kBenchLangs])>& row) {
    sql::ChangeScope scope(*g_DBConn);
    auto st = g_DBConn->prepare(
        QStringLiteral("insert into EXP%1 (cExp1, cSort1, cExp2, cSort2, cExp3, cSort3, cExp4, cSort4) "
                       "values (?,?,?,?,?,?,?,?)")
            .arg(glos));
    QString text[kBenchLangs], key[kBenchLangs];
    for (qint64 i = 0; i < rows; ++i) {
        row(i, text, key);
        for (int l = 0; l < kBenchLangs; ++l) {
            st->bind(2 * l + 1, text[l], sql::FieldType::String);
            st->bind(2 * l + 2, key[l], sql::FieldType::String);
        }
        st->run();
        st->reset();
    }
    scope.commit();
}

// One generated row: a text and its sort key per bench language.
struct BenchRow {
    QString text[kBenchLangs];
    QString key[kBenchLangs];
};

// `n` rows of texts made by `makeText` from a generator seeded with `seed`, with their keys.
template <class MakeText>
std::vector<BenchRow> MakeBenchRows(qint64 n, unsigned seed, MakeText&& makeText) {
    std::mt19937 rng(seed);
    std::vector<BenchRow> rows(size_t(n), BenchRow{});
    for (auto& r : rows)
        for (int l = 0; l < kBenchLangs; ++l) {
            r.text[l] = makeText(rng);
            r.key[l] = TSortConfTable::StringToSortString(r.text[l]);
        }
    return rows;
}
