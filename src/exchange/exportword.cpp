#include "exchange/exportword.h"

#include <unistd.h>

#include <QDateTime>
#include <QFile>

#include "platform/office/docxwriter.h"
#include "platform/os/os.h"
#include "support/qelfunc.h"

namespace {

// The longest file name the folder's file system takes, in bytes.
int NameLimit(const QString& folder) {
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? int(std::min(limit, 4096L)) : 255;
}

}  // namespace

TExportWord::TExportWord(const QString& Folder) : TBaseExport(Folder) {}

TExportWord::~TExportWord() = default;

QString TExportWord::DocumentName(const QString& GlosName, int attempt, int maxBytes) {
    const QString suffix =
        (attempt > 0 ? QStringLiteral(" - ") + QString::number(attempt) : QString()) + QStringLiteral(".docx");
    QString name = QelStripIllegalFilenameCharacters(CutToUtf8Bytes(GlosName, maxBytes - suffix.toUtf8().size()));
    // Control characters: NUL would end the name, and the others are no part of a name one can type.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    return name + suffix;
}

void TExportWord::WriteGlossary() {
    // A fresh document for every glossary: nothing of a failed one reaches the next.
    document_.reset();
    document_ = std::make_unique<office::DocxWriter>(GlosName(), QDateTime::currentDateTime(), os::privateTempDir());
}

void TExportWord::WriteLanguages() {
    std::vector<std::string> names;
    for (int k = 0; k < Slots().size(); ++k) names.push_back(LanguageName(k).toUtf8().toStdString());
    cells_.assign(names.begin(), names.end());
    document_->addHeaderRow(cells_);
    cells_.resize(size_t(Slots().size()));
}

void TExportWord::WriteExpressions() {
    // Texts are written as they are; a NULL text reads as a blank.
    for (size_t k = 0; k < cells_.size(); ++k) cells_[k] = Text(k).value_or(std::string_view(" "));
    document_->addRow(cells_);
}

void TExportWord::AfterAllExpressionsWritten() {
    TBaseExport::AfterAllExpressionsWritten();
    const QString name = GlosName();
    const int limit = NameLimit(FileName);
    const auto named = [&](int attempt) { return DocumentName(name, attempt, limit); };
    document_->finishAsNew(FileName, named, WhileSaving(named(0)));
    document_.reset();
}
