#pragma once
// A database with glossaries to export, and readers of what the exports wrote:
// whole files, and workbooks and documents read by Debian's Python (openpyxl,
// python-docx).

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTemporaryDir>

#include "database/expfixture.h"
#include "database/tfontstylestable.h"
#include "support/files.h"
#include "support/pyreader.h"

namespace testing_support {

class ExportFixture : public ExpDbFixture {
public:
    ExportFixture() { TFontStylesTable styles; }

    // A glossary with these languages by slot (empty: unused) and rows of texts
    // by slot in use; a text "<NULL>" is stored as NULL.
    int addGlossaryWithRows(const QString& name, const QStringList& langs, const QList<QStringList>& rows) {
        const int glos = addGlossary(name, langs);
        QList<int> used;
        for (int i = 0; i < langs.size(); ++i)
            if (!langs[i].isEmpty()) used << i + 1;
        for (const QStringList& row : rows) {
            QStringList columns, values;
            for (int k = 0; k < row.size(); ++k) {
                columns << QStringLiteral("cExp%1").arg(used[k]) << QStringLiteral("cSort%1").arg(used[k]);
                const bool null = row[k] == QLatin1String("<NULL>");
                QString text = row[k];
                text.replace(QLatin1Char('\''), QStringLiteral("''"));
                values << (null ? QStringLiteral("NULL") : QLatin1Char('\'') + text + QLatin1Char('\''))
                       << (null ? QStringLiteral("NULL") : QLatin1Char('\'') + text.toUpper() + QLatin1Char('\''));
            }
            conn().exec(QStringLiteral("insert into EXP%1 (%2) values (%3)")
                            .arg(glos)
                            .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
        }
        return glos;
    }

    QString out(const QString& name) const { return dir.filePath(name); }
    // Every name in the folder, hidden ones and folders included.
    QStringList files() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

// Each worksheet as {"title", "rows": [[values]], "bold": [header cells bold]}.
inline QJsonValue readWorkbook(const QString& path) {
    return QJsonDocument::fromJson(
               runPython(QStringLiteral("import sys, json, openpyxl\n"
                                        "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                        "out = []\n"
                                        "for ws in wb.worksheets:\n"
                                        "    rows = [[c.value for c in r] for r in ws.iter_rows()]\n"
                                        "    bold = [bool(c.font.b) for c in ws[1]]\n"
                                        "    out.append({'title': ws.title, 'rows': rows, 'bold': bold})\n"
                                        "print(json.dumps(out))\n"),
                         {path})
                   .toUtf8())
        .array();
}

}  // namespace testing_support
