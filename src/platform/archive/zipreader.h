#pragma once
// Reading zip archives that may come from anywhere: the archive is checked for
// consistency when it is opened, and every entry is read under caps on its size
// and on its compression ratio, counted on the bytes actually inflated (an
// entry's declared size is never trusted).

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct zip;
struct zip_file;

namespace archive {

class ZipError : public std::runtime_error {
public:
    explicit ZipError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct ZipLimits {
    qint64 maxEntrySize = qint64(4) << 30;   // inflated bytes of one entry
    qint64 maxRatio = 200;                   // inflated bytes per stored byte...
    qint64 ratioFreeSize = qint64(1) << 20;  // ...checked only past this many inflated bytes
    qint64 maxEntries = 100000;
};

struct ZipEntry {
    QString name;
    qint64 size = 0;            // declared inflated size
    qint64 compressedSize = 0;  // stored size
    qint64 index = 0;
};

class ZipReader;

// One entry read as a sequential device, inflating as it is read. Reading past
// a cap, or past the declared size, fails the read with the reason in
// errorString().
class ZipEntryDevice : public QIODevice {
public:
    ~ZipEntryDevice() override;
    bool isSequential() const override { return true; }
    void close() override;
    qint64 bytesInflated() const { return done_; }
    // Whether a read failed (the reason in errorString()).
    bool failed() const { return failed_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class ZipReader;
    ZipEntryDevice(zip_file* file, const ZipEntry& entry, const ZipLimits& limits);
    zip_file* file_;
    ZipEntry entry_;
    ZipLimits limits_;
    qint64 done_ = 0;
    bool failed_ = false;
};

class ZipReader {
public:
    // Opens and checks the archive; throws ZipError naming what is wrong.
    explicit ZipReader(const QString& path, ZipLimits limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntry>& entries() const { return entries_; }
    std::optional<ZipEntry> find(const QString& name) const;

    // The whole entry; throws ZipError when it is missing, broken or over a cap.
    QByteArray read(const QString& name) const;
    // The entry as an open device (the reader must outlive it); throws when missing.
    std::unique_ptr<ZipEntryDevice> open(const QString& name) const;
    // Writes the entry to `path` (replacing it); throws on any failure, leaving no partial file.
    void extract(const QString& name, const QString& path) const;

private:
    ZipEntry require(const QString& name) const;
    zip* zip_ = nullptr;
    QString path_;
    ZipLimits limits_;
    std::vector<ZipEntry> entries_;
    QHash<QString, size_t> byName_;  // where each name is in entries_
};

}  // namespace archive
