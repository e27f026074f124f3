/*
 * Writes glossaries into a workbook through office::WorkbookWriter, one worksheet per glossary.
 * WriteGlossary adds a sheet with a unique title and resets the row. WriteLanguages fills row 0
 * with the language names. Each WriteExpressions call writes one row, refusing rows past the
 * sheet's limit and turning a too-long text into a message that names the expression. titles_
 * keeps every title this writer has used, across runs, so no two sheets share a title.
 */
#include "exchange/exportexcel.h"

#include <QFileInfo>

#include "database/dbroutines.h"
#include "platform/office/workbookwriter.h"
#include "platform/os/os.h"

namespace {

// Characters a worksheet title may not hold; SheetTitle turns each one into a blank.
const QString kRefused = QStringLiteral("[]:*?/\\");

// Removes every leading and trailing apostrophe, not just one at each end.
QString TrimApostrophes(QString title) {
    while (title.startsWith(QLatin1Char('\''))) title.remove(0, 1);
    while (title.endsWith(QLatin1Char('\''))) title.chop(1);
    return title;
}

}  // namespace

TExportExcel::TExportExcel(const QString& FileName) : TBaseExport(FileName) {
    try {
        book_ = std::make_unique<office::WorkbookWriter>(FileName, os::privateTempDir());
    } catch (const office::OfficeError& e) {
        throw EExportError(QStringLiteral("Problem Creating Excel File '") + FileName + QStringLiteral("'.\r\r") +
                           e.message());
    }
}

TExportExcel::~TExportExcel() = default;

QString TExportExcel::SheetTitle(const QString& GlosName, const QStringList& taken) {
    QString base = GlosName;
    for (QChar& c : base)
        if (kRefused.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    // Apostrophes are trimmed before the cut and again after it, because the cut can leave one at
    // the new end.
    base = TrimApostrophes(CutToUtf8Bytes(TrimApostrophes(base), kTitleBytes));
    // An empty name, or one made only of apostrophes, gets the title 'Sheet'.
    if (base.isEmpty()) base = QStringLiteral("Sheet");
    QString title = base;
    for (int n = 2; taken.contains(title, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The suffix stays whole and the base is cut to make room: with ' (2)' (4 bytes), a long
        // base keeps only 26 bytes.
        title = CutToUtf8Bytes(base, kTitleBytes - suffix.toUtf8().size()) + suffix;
    }
    return title;
}

void TExportExcel::WriteGlossary() {
    const QString title = SheetTitle(GlosName(), titles_);
    book_->addSheet(title);
    titles_ << title;
    row_ = 0;
}

void TExportExcel::WriteLanguages() {
    for (int k = 0; k < Slots().size(); ++k)
        book_->writeText(0, std::uint16_t(k), LanguageName(k).toUtf8().toStdString(), true);
    row_ = 1;
}

void TExportExcel::WriteExpressions() {
    // row_ counts from 0 and is checked before writing, so row kLastRow itself can still be
    // filled.
    if (row_ > office::WorkbookWriter::kLastRow)
        throw EExportError(QStringLiteral("The glossary '") + ValueForMessage(GlosName()) +
                           QStringLiteral("' has more expressions than a worksheet holds (%1).")
                               .arg(office::WorkbookWriter::kLastRow));
    for (int k = 0; k < Slots().size(); ++k) {
        const std::optional<std::string_view> text = Text(size_t(k));
        try {
            // A NULL text is written as a single blank, so every cell holds a text.
            book_->writeText(row_, std::uint16_t(k), text ? *text : std::string_view(" "));
        } catch (const office::OfficeError& e) {
            // Only the too-long error is rewritten; any other workbook error passes through
            // unchanged.
            if (e.code() != office::WorkbookWriter::kTextTooLong) throw;
            throw EExportError(QStringLiteral("Expression %1 of the glossary '").arg(ExpCount) +
                               ValueForMessage(GlosName()) +
                               QStringLiteral("' has a text longer than a worksheet cell holds (%1 characters).")
                                   .arg(office::WorkbookWriter::kMaxTextLength));
        }
    }
    ++row_;
}

void TExportExcel::FinishOutput() {
    // A workbook without a complete glossary is never saved. The saving callback gets the file
    // name without its folder.
    if (GlossaryWritten) book_->finish(WhileSaving(QFileInfo(FileName).fileName()));
}
