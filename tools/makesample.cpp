// Builds the sample database from its source text through the program's own
// database layer, so the file always has the tables, keys and rows that the
// program itself would make.
//
//   glossavan_makesample <output.gsvn2> <glossary file>...
//
// A glossary file is UTF-8 text. Blank lines and lines starting with "#" are
// skipped. "= <name>" starts a glossary; its next line names the languages,
// separated by tabs (slot 1, 2, ...); every following line until the next "="
// is one expression, its texts separated by tabs, one per language.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "database/dbroutines.h"
#include "database/global.h"
#include "database/newdatabase.h"
#include "database/prefsutil.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "platform/prefs/memorystore.h"
#include "platform/prompts/prompts.h"

namespace {

struct Glossary {
    QString name;
    QStringList languages;
    std::vector<QStringList> rows;
};

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// Nobody answers while the build runs: any prompt ends the tool with its text.
class FailingPrompter : public prompts::Prompter {
public:
    prompts::Button message(const QString& text, prompts::MsgType, prompts::Buttons, prompts::Button) override {
        fail(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }
    std::optional<QString> openFile(const prompts::FileDialogSpec& dlg) override { fail("file dialog: " + dlg.title); }
    std::optional<QStringList> openFiles(const prompts::FileDialogSpec& dlg) override {
        fail("file dialog: " + dlg.title);
    }
    std::optional<QString> saveFile(const prompts::FileDialogSpec& dlg) override { fail("file dialog: " + dlg.title); }
    std::optional<QString> selectFolder(const QString& title, const QString&) override {
        fail("folder dialog: " + title);
    }
    int showModal(QObject* window) override { fail(QString("window: ") + window->metaObject()->className()); }
};

void readGlossaries(const QString& path, std::vector<Glossary>& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(path + ": " + file.errorString());
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    Glossary* current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(i + 1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('='))) {
            out.push_back(Glossary{line.mid(1).trimmed(), {}, {}});
            current = &out.back();
            if (current->name.isEmpty()) fail(where + "a glossary needs a name");
            continue;
        }
        if (!current) fail(where + "text before the first \"= name\" line");
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (current->languages.isEmpty()) {
            if (cells.size() > 12) fail(where + "at most 12 languages");
            current->languages = cells;
            continue;
        }
        if (cells.size() != current->languages.size())
            fail(where + QStringLiteral("%1 texts for %2 languages").arg(cells.size()).arg(current->languages.size()));
        current->rows.push_back(cells);
    }
    for (const Glossary& g : out)
        if (g.languages.isEmpty() || g.rows.empty()) fail(path + ": glossary \"" + g.name + "\" has no expressions");
}

void addGlossary(const Glossary& g) {
    qint64 number = 0;
    {
        TGlosTable glos;
        glos.SelectAll();
        glos.DataSet->append();
        glos.SetValue(QStringLiteral("cGlosName"), g.name);
        for (qsizetype i = 0; i < g.languages.size(); ++i)
            glos.SetValue(QStringLiteral("cLang%1").arg(i + 1), g.languages[i]);
        glos.DataSet->post();
        number = glos.GetValue(QStringLiteral("iGlosNum")).toLongLong();
        // The table makes a name that is taken unique; the sample keeps the names it was given.
        if (glos.GetValue(QStringLiteral("cGlosName")).toString() != g.name)
            fail("glossary \"" + g.name + "\" is named twice");
    }
    TExpTable exp(number);
    exp.SelectAll();
    for (const QStringList& row : g.rows) {
        exp.DataSet->append();
        for (qsizetype i = 0; i < row.size(); ++i) exp.SetValue(QStringLiteral("cExp%1").arg(i + 1), row[i]);
        exp.DataSet->post();
    }
}

void removeFile(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: glossavan_makesample <output.gsvn2> <glossary file>...\n");
        return 2;
    }
    const QString output = QFileInfo(args[0]).absoluteFilePath();
    const QString partial = output + QStringLiteral(".part");

    // Building never touches the user's preferences or recent list.
    TCFPreferences preferences(std::make_unique<prefs::MemoryStore>());
    g_MacPreferences = &preferences;
    FailingPrompter prompter;
    prompts::setPrompter(&prompter);

    int status = 0;
    try {
        std::vector<Glossary> glossaries;
        for (const QString& path : args.mid(1)) readGlossaries(path, glossaries);

        removeFile(partial);
        CreateNewDB(partial);
        OpenDB(partial, false);
        for (const Glossary& g : glossaries) addGlossary(g);
        CompactOpenedDatabase();
        CloseCurrentDB();

        removeFile(output);
        if (!QFile::rename(partial, output)) fail("cannot write " + output);
    } catch (...) {
        std::fprintf(stderr, "glossavan_makesample: %s\n", qPrintable(prompts::describeCurrentException()));
        g_DBConn.reset();
        g_PathAndDB.clear();
        removeFile(partial);
        status = 1;
    }
    prompts::setPrompter(nullptr);
    g_MacPreferences = nullptr;
    return status;
}
