/*
 * Wraps libzip to open an archive, list its entries and read them under ZipLimits. The constructor
 * opens and checks the archive, then builds entries_ and the byName_ index. find and require look
 * names up, and require also applies the size and ratio caps to the declared sizes. open hands out
 * a ZipEntryDevice over the libzip file, and read and extract drain such a device. The device
 * repeats the caps on the bytes it actually inflates, so a false declared size is caught while
 * reading.
 */
#include "platform/archive/zipreader.h"

#include <zip.h>

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace archive {

namespace {

QString openErrorText(int code) {
    zip_error_t error;
    // A temporary libzip error record turns the open code into text and is released once the text
    // has been copied.
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipReader::ZipReader(const QString& path, ZipLimits limits) : path_(path), limits_(limits) {
    int code = 0;
    const QByteArray name = QFile::encodeName(path);
    zip_ = zip_open(name.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // libzip's own check refuses the ZIP64 local headers that some writers (libxlsxwriter
    // among them) write with sizes the central directory does not repeat; such an archive
    // is opened plainly and checked here entry by entry, and each entry's CRC as it is read.
    const bool plain = !zip_ && code == ZIP_ER_INCONS;
    if (plain) zip_ = zip_open(name.constData(), ZIP_RDONLY, &code);
    if (!zip_) throw ZipError(QStringLiteral("Not a readable zip archive: %1").arg(openErrorText(code)));
    zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0 || count > limits_.maxEntries) {
        // The destructor does not run when a constructor throws, so the handle is discarded here
        // before every throw.
        zip_discard(zip_);
        zip_ = nullptr;
        throw ZipError(QStringLiteral("The archive holds too many entries (%1).").arg(count));
    }
    entries_.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Entries that cannot be described or have no name are left out, so entries_ may be
        // shorter than count; index keeps the archive's own numbering.
        if (zip_stat_index(zip_, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        ZipEntry e;
        e.name = QString::fromUtf8(st.name);
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        e.index = i;
        if (!byName_.contains(e.name)) byName_.insert(e.name, entries_.size());  // the first of equal names
        entries_.push_back(std::move(e));
    }
    if (plain) {
        const qint64 archiveSize = QFileInfo(path).size();
        QSet<QString> names;
        for (const ZipEntry& e : entries_) {
            // This replaces libzip's check for an archive opened plainly: an entry storing more
            // bytes than the whole file holds, or a second entry with a name already seen, refuses
            // the archive.
            if (e.compressedSize > archiveSize || names.contains(e.name)) {
                zip_discard(zip_);
                zip_ = nullptr;
                throw ZipError(QStringLiteral("Not a readable zip archive: %1").arg(openErrorText(ZIP_ER_INCONS)));
            }
            names.insert(e.name);
        }
    }
}

ZipReader::~ZipReader() {
    if (zip_) zip_discard(zip_);
}

std::optional<ZipEntry> ZipReader::find(const QString& name) const {
    const auto at = byName_.constFind(name);
    if (at == byName_.constEnd()) return std::nullopt;
    return entries_[*at];
}

ZipEntry ZipReader::require(const QString& name) const {
    std::optional<ZipEntry> e = find(name);
    if (!e) throw ZipError(QStringLiteral("The archive has no entry \"%1\".").arg(name));
    if (e->size > limits_.maxEntrySize)
        throw ZipError(QStringLiteral("The entry \"%1\" is too large (%2 bytes).").arg(name).arg(e->size));
    // With the defaults, 10 MiB declared over 20 KiB stored is 512 bytes per stored byte, above
    // 200, and is refused. At 1 MiB or less the ratio is not checked, and a stored size of 0 is
    // taken as 1.
    if (e->size > limits_.ratioFreeSize && e->size / std::max<qint64>(e->compressedSize, 1) > limits_.maxRatio)
        throw ZipError(QStringLiteral("The entry \"%1\" is compressed beyond any plausible ratio.").arg(name));
    return *e;
}

std::unique_ptr<ZipEntryDevice> ZipReader::open(const QString& name) const {
    ZipEntry e = require(name);
    zip_file_t* file = zip_fopen_index(zip_, zip_uint64_t(e.index), 0);
    if (!file)
        throw ZipError(
            QStringLiteral("The entry \"%1\" cannot be read: %2").arg(name, QString::fromUtf8(zip_strerror(zip_))));
    std::unique_ptr<ZipEntryDevice> device(new ZipEntryDevice(file, e, limits_));
    // The device gets its read mode set directly instead of through open(); without a mode,
    // QIODevice::read would not reach readData.
    device->setOpenMode(QIODevice::ReadOnly);
    return device;
}

QByteArray ZipReader::read(const QString& name) const {
    std::unique_ptr<ZipEntryDevice> device = open(name);
    QByteArray out;
    // The reservation is capped at 64 MiB so that a declared size alone cannot claim more memory;
    // larger entries grow as they are appended.
    out.reserve(int(std::min<qint64>(device->entry_.size, 64 << 20)));
    char buffer[65536];
    for (;;) {
        qint64 n = device->read(buffer, sizeof buffer);
        if (n < 0) throw ZipError(device->errorString());
        if (n == 0) break;
        out.append(buffer, n);
    }
    return out;
}

void ZipReader::extract(const QString& name, const QString& path) const {
    std::unique_ptr<ZipEntryDevice> device = open(name);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw ZipError(QStringLiteral("Cannot write \"%1\": %2").arg(path, out.errorString()));
    char buffer[65536];
    for (;;) {
        qint64 n = device->read(buffer, sizeof buffer);
        if (n < 0) throw ZipError(device->errorString());  // QSaveFile drops the partial file
        if (n == 0) break;
        if (out.write(buffer, n) != n)
            throw ZipError(QStringLiteral("Cannot write \"%1\": %2").arg(path, out.errorString()));
    }
    if (!out.commit()) throw ZipError(QStringLiteral("Cannot write \"%1\": %2").arg(path, out.errorString()));
}

ZipEntryDevice::ZipEntryDevice(zip_file* file, const ZipEntry& entry, const ZipLimits& limits)
    : file_(file), entry_(entry), limits_(limits) {}

ZipEntryDevice::~ZipEntryDevice() {
    if (file_) zip_fclose(file_);
}

void ZipEntryDevice::close() {
    if (file_) {
        zip_fclose(file_);
        // Nulling the handle keeps the destructor from closing it again and makes later reads
        // fail.
        file_ = nullptr;
    }
    QIODevice::close();
}

qint64 ZipEntryDevice::readData(char* data, qint64 maxSize) {
    // Once a read has failed, or after close, every further read fails too.
    if (failed_ || !file_) return -1;
    // One byte more than the declared size may be asked for, to notice an entry
    // that inflates past what it declares.
    qint64 room = entry_.size + 1 - done_;
    qint64 want = std::min(maxSize, room);
    if (want <= 0) return 0;
    zip_int64_t n = zip_fread(file_, data, zip_uint64_t(want));
    auto fail = [this](const QString& why) {
        failed_ = true;
        setErrorString(QStringLiteral("The entry \"%1\" cannot be read: %2").arg(entry_.name, why));
        return qint64(-1);
    };
    if (n < 0) return fail(QString::fromUtf8(zip_file_strerror(file_)));
    // Each cap is checked on the running total. With the defaults, once more than 1 MiB has come
    // out of an entry storing 4 KiB (256 per byte), the read fails.
    done_ += n;
    if (done_ > entry_.size) return fail(QStringLiteral("it holds more than its declared size."));
    if (done_ > limits_.maxEntrySize) return fail(QStringLiteral("it is too large."));
    if (done_ > limits_.ratioFreeSize && done_ / std::max<qint64>(entry_.compressedSize, 1) > limits_.maxRatio)
        return fail(QStringLiteral("it is compressed beyond any plausible ratio."));
    return n;
}

}  // namespace archive
