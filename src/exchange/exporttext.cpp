#include "exchange/exporttext.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/archive/zipwriter.h"

namespace {

constexpr size_t kFlushAt = size_t(1) << 20;

}  // namespace

TExportTextFile::TExportTextFile(const QString& FileName, bool Append) : TBaseExport(FileName), append_(Append) {
    try {
        if (!append_) replacing_ = std::make_unique<archive::ReplacingFile>(FileName);
    } catch (const archive::ArchiveError& e) {
        Fail(QStringLiteral("Problem Creating Text File '"), e.message());
    }
    file_.setFileName(append_ ? FileName : replacing_->path());
    if (!file_.open(append_ ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(QStringLiteral("Problem Creating Text File '"), file_.errorString());
    out_.reserve(kFlushAt + 4096);
}

TExportTextFile::~TExportTextFile() = default;

void TExportTextFile::Fail(const QString& problem, const QString& reason) const {
    throw EExportError(problem + FileName + QStringLiteral("'.\r\r") + reason);
}

void TExportTextFile::AddText(std::string_view text) {
    const size_t from = out_.size();
    out_ += text;
    // Tabs and line breaks of a text would read back as more values or lines.
    for (size_t i = from; i < out_.size(); ++i)
        if (out_[i] == '\t' || out_[i] == '\n' || out_[i] == '\r') out_[i] = ' ';
}

void TExportTextFile::EndLine() {
    out_ += '\n';
    lineStart_ = out_.size();
    if (out_.size() >= kFlushAt) Flush();
}

void TExportTextFile::Flush() {
    if (!out_.empty() && file_.write(out_.data(), qint64(out_.size())) != qint64(out_.size()))
        Fail(QStringLiteral("Problem Writing Text File '"), file_.errorString());
    out_.clear();
    lineStart_ = 0;
}

void TExportTextFile::WriteGlossary() {
    out_ += kMarker;
    EndLine();
    AddText(GlosName().toUtf8().toStdString());
    EndLine();
}

void TExportTextFile::WriteLanguages() {
    for (int k = 0; k < Slots().size(); ++k) {
        if (k > 0) out_ += '\t';
        AddText(LanguageName(k).toUtf8().toStdString());
    }
    EndLine();
}

void TExportTextFile::WriteExpressions() {
    for (int k = 0; k < Slots().size(); ++k) {
        if (k > 0) out_ += '\t';
        const std::optional<std::string_view> text = Text(size_t(k));
        // NULL is a blank; so is an empty first value, so that no line is left empty.
        if (!text || (k == 0 && text->empty()))
            out_ += ' ';
        else
            AddText(*text);
    }
    // A line that is the marker alone would start a glossary on reading, and a line of blanks (and control
    // characters) alone would read as no value at all: a tab after it keeps its values as they are.
    const std::string_view line = std::string_view(out_).substr(lineStart_);
    if (line == kMarker ||
        (!line.ends_with('\t') && std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) <= 0x20; })))
        out_ += '\t';
    EndLine();
}

void TExportTextFile::FinishOutput() {
    if (!append_ && !GlossaryWritten) return;  // the temporary file goes; the target stays as it was
    Flush();
    if (!file_.flush()) Fail(QStringLiteral("Problem Writing Text File '"), file_.errorString());
    if (::fsync(file_.handle()) != 0)
        Fail(QStringLiteral("Problem Writing Text File '"), QString::fromLocal8Bit(std::strerror(errno)));
    file_.close();
    if (replacing_) {
        try {
            replacing_->place();
        } catch (const archive::ArchiveError& e) {
            Fail(QStringLiteral("Problem Writing Text File '"), e.message());
        }
    }
}
