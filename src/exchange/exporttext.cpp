#include "exchange/exporttext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/archive/zipwriter.h"

namespace {

constexpr size_t kFlushAt = size_t(1) << 20;

}  // namespace

TExportTextFile::TExportTextFile(const QString& FileName, bool Append) : TBaseExport(FileName) {
    const QString problem = QStringLiteral("Problem Creating Text File '");
    // A file there (or a link, also to a missing file) is appended to in place; a new file is made as by writing.
    struct stat status {};
    const bool there = Append && ::lstat(QFile::encodeName(FileName).constData(), &status) == 0;
    if (there && QFileInfo(FileName).exists() && !QFileInfo(FileName).isFile())
        Fail(problem, QStringLiteral("It is not a regular file: glossaries can be appended only to a file."));
    try {
        if (there) {
            appending_ = std::make_unique<archive::AppendingFile>(FileName);
            // The marker starts a line of its own, also after a last line without a line end.
            if (!appending_->endsLine()) out_ += '\n';
        } else {
            replacing_ = std::make_unique<archive::ReplacingFile>(FileName);
            fd_ = ::open(QFile::encodeName(replacing_->path()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd_ < 0) Fail(problem, archive::systemReason(errno));
        }
    } catch (const archive::ArchiveError& e) {
        Fail(problem, e.message());
    }
    out_.reserve(kFlushAt + 4096);
}

TExportTextFile::~TExportTextFile() {
    if (fd_ >= 0) ::close(fd_);
}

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

// Straight to the file's descriptor, so that a failure is told in the system's words ("No space left on device").
void TExportTextFile::Write(std::string_view bytes, const QString& problem) {
    if (appending_) {
        bool written = false;
        try {
            written = appending_->write(bytes.data(), bytes.size());
        } catch (const archive::ArchiveError& e) {
            Fail(problem, e.message());
        }
        if (!written) Fail(problem, archive::systemReason(errno));
        return;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(problem, archive::systemReason(errno));
        bytes.remove_prefix(size_t(n));
    }
}

void TExportTextFile::Flush() {
    Write(out_, QStringLiteral("Problem Writing Text File '"));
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
    if (!GlossaryWritten) return;  // what was written goes; an existing file stays as it was
    Flush();
    try {
        if (appending_) {
            appending_->finish();
            return;
        }
        if (::fsync(fd_) != 0) Fail(QStringLiteral("Problem Writing Text File '"), archive::systemReason(errno));
        ::close(std::exchange(fd_, -1));
        replacing_->place();
    } catch (const archive::ArchiveError& e) {
        Fail(QStringLiteral("Problem Writing Text File '"), e.message());
    }
}
