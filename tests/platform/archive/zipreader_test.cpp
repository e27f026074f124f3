/*
 * Tests the archive reader against zips built on the spot with libzip. makeZip writes each case's
 * archive into the fixture's temporary folder, and each test opens it with ZipReader and checks
 * listing, whole reads, streamed reads, extraction and the errors thrown. The cases cover files
 * that are not archives or are cut short, entries over the size or ratio limits set in ZipLimits,
 * and a stored entry whose declared size is lowered below its data.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/archive/zipreader.h"
#include "support/files.h"

using archive::ZipError;
using archive::ZipLimits;
using archive::ZipReader;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Writes a zip at `path` holding the named entries, deflated or stored.
void makeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& files, bool store = false) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : files) {
        // With a last argument of 0 libzip neither copies nor frees the buffer and reads it only
        // at zip_close, so `files` must outlive that call.
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        zip_int64_t i = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        if (store) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

class ZipReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ZipReaderTest, ListsReadsStreamsAndExtractsEntries) {
    QByteArray big(300000, 'x');
    // Puts a letter at every seventh byte so the entry is not uniform, e.g. index 7 gets 'h' since
    // 7 % 26 is 7.
    for (int i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    makeZip(path("a.zip"), {{"xl/workbook.xml", "<workbook/>"}, {"Résumé.txt", big}, {"empty", ""}});
    ZipReader zip(path("a.zip"));
    ASSERT_EQ(zip.entries().size(), 3u);
    EXPECT_EQ(zip.entries()[1].name, "Résumé.txt");
    EXPECT_EQ(zip.entries()[1].size, big.size());
    EXPECT_FALSE(zip.find("xl/missing.xml"));

    EXPECT_EQ(zip.read("xl/workbook.xml"), "<workbook/>");
    EXPECT_EQ(zip.read("Résumé.txt"), big);
    EXPECT_EQ(zip.read("empty"), "");

    auto dev = zip.open("Résumé.txt");
    QByteArray streamed;
    char buf[1000];
    qint64 n;
    while ((n = dev->read(buf, sizeof buf)) > 0) streamed.append(buf, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(streamed, big);

    zip.extract("Résumé.txt", path("out.txt"));
    EXPECT_EQ(readFile(path("out.txt")), big);
    EXPECT_THROW(zip.read("nothing"), ZipError);
}

TEST_F(ZipReaderTest, RefusesWhatIsNotAConsistentArchive) {
    writeFile(path("text.xlsx"), "Hello\tWorld\n");
    EXPECT_THROW(ZipReader(path("text.xlsx")), ZipError);
    EXPECT_THROW(ZipReader(path("absent.zip")), ZipError);

    // An archive cut short loses its central directory.
    makeZip(path("whole.zip"), {{"a", QByteArray(5000, 'a')}, {"b", "bbb"}});
    QByteArray whole = readFile(path("whole.zip"));
    // The end-of-central-directory record is at least 22 bytes, so dropping 30 cuts through it and
    // into the directory.
    writeFile(path("cut.zip"), whole.left(whole.size() - 30));
    EXPECT_THROW(ZipReader(path("cut.zip")), ZipError);
}

TEST_F(ZipReaderTest, CapsEntrySizeAndRatioOnWhatIsInflated) {
    // 4 << 20 is 4194304 zeros, which deflate shrinks far past the 100:1 limit set below.
    makeZip(path("bomb.zip"), {{"zeros", QByteArray(4 << 20, '\0')}, {"small", "fine"}});
    ZipLimits limits;
    limits.maxRatio = 100;
    ZipReader zip(path("bomb.zip"), limits);
    EXPECT_EQ(zip.read("small"), "fine");
    try {
        zip.read("zeros");
        FAIL() << "a 1000:1 entry was read";
    } catch (const ZipError& e) {
        EXPECT_TRUE(e.message().contains("ratio")) << e.message().toStdString();
    }
    // A refused extraction must leave no partial file at the output path.
    EXPECT_THROW(zip.extract("zeros", path("zeros")), ZipError);
    EXPECT_FALSE(QFile::exists(path("zeros")));

    ZipLimits tight;
    tight.maxEntrySize = 1000;
    // A stored entry has ratio 1, so only the 1000-byte size cap can refuse these 5000 bytes.
    makeZip(path("stored.zip"), {{"data", QByteArray(5000, 'q')}}, true);
    EXPECT_THROW(ZipReader(path("stored.zip"), tight).read("data"), ZipError);
}

TEST_F(ZipReaderTest, AnEntryInflatingPastItsDeclaredSizeFails) {
    // Lower the declared size in both the local header and the central
    // directory of a stored entry: the data then runs past it.
    makeZip(path("lie.zip"), {{"data", QByteArray(100, 'z')}}, true);
    QByteArray bytes = readFile(path("lie.zip"));
    auto patch = [&](int offset) {
        // Writes 10 as a little-endian value into the low two bytes; the upper two bytes of the
        // 32-bit field are already 0 for 100 bytes.
        bytes[offset] = 10;
        bytes[offset + 1] = 0;
    };
    int local = bytes.indexOf("PK\x03\x04");
    int central = bytes.indexOf("PK\x01\x02");
    ASSERT_GE(local, 0);
    ASSERT_GT(central, 0);
    // Offset 22 in a local header and 24 in a central directory header are the uncompressed-size
    // fields; the compressed size stays 100.
    patch(local + 22);
    patch(central + 24);
    writeFile(path("lie.zip"), bytes);
    // Either a throw or at most 10 bytes passes; only returning data past the declared size fails.
    try {
        ZipReader zip(path("lie.zip"));
        QByteArray got = zip.read("data");
        EXPECT_LE(got.size(), 10);
    } catch (const ZipError&) {
    }
}

}  // namespace
