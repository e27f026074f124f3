#include "exchange/exporttext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "platform/archive/zipwriter.h"

namespace {

constexpr size_t kFlushAt = size_t(1) << 20;

}  // namespace

TExportTextFile::TExportTextFile(const QString& FileName, bool Append) : TBaseExport(FileName), append_(Append) {
    const QString problem = QStringLiteral("Problem Creating Text File '");
    // Appending writes the file's bytes and then the glossaries into a new file beside it, which takes the
    // file's place when complete, as a new file does: a run that fails or is killed leaves the file as it was.
    QFile old;
    QString target = FileName;
    if (append_) {
        const QFileInfo info(FileName);
        if (info.isSymLink() && info.exists()) target = info.canonicalFilePath();  // the file the link names
        old.setFileName(target);
        if (info.exists()) {
            if (!QFileInfo(target).isFile())
                Fail(problem, QStringLiteral("It is not a regular file: glossaries can be appended only to a file."));
            if (!old.open(QIODevice::ReadOnly)) Fail(problem, old.errorString());
        }
    }
    try {
        replacing_ = std::make_unique<archive::ReplacingFile>(target);
    } catch (const archive::ArchiveError& e) {
        Fail(problem, e.message());
    }
    file_.setFileName(replacing_->path());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        Fail(problem, file_.errorString());
    out_.reserve(kFlushAt + 4096);
    if (!old.isOpen()) return;
    struct stat status {};
    if (::fstat(old.handle(), &status) == 0) replacing_->setPermissions(status.st_mode);
    QByteArray chunk(qsizetype(kFlushAt), Qt::Uninitialized);
    char last = '\n';
    for (qint64 n; (n = old.read(chunk.data(), chunk.size())) != 0;) {
        if (n < 0) Fail(problem, old.errorString());
        Write(std::string_view(chunk.constData(), size_t(n)), problem);
        last = chunk[n - 1];
    }
    // The marker starts a line of its own, also after a last line without a line end.
    if (last != '\n' && last != '\r') out_ += '\n';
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

// Straight to the file's descriptor, so that a failure is told in the system's words ("No space left on device").
void TExportTextFile::Write(std::string_view bytes, const QString& problem) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(file_.handle(), bytes.data(), bytes.size());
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
    if (!GlossaryWritten) return;  // the temporary file goes; the target stays as it was
    Flush();
    if (::fsync(file_.handle()) != 0) Fail(QStringLiteral("Problem Writing Text File '"), archive::systemReason(errno));
    file_.close();
    try {
        replacing_->place();
    } catch (const archive::ArchiveError& e) {
        Fail(QStringLiteral("Problem Writing Text File '"), e.message());
    }
}
