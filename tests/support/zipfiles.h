#pragma once
// Writes a zip archive of named entries, for tests that plant archives (a test
// program that includes this links libzip through the archive library).

#include <gtest/gtest.h>
#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>

namespace testing_support {

using ZipEntries = std::vector<std::pair<QString, QByteArray>>;

// Writes `entries` to a new archive at `path`, deflated, or stored when `store` is set.
inline void writeZip(const QString& path, const ZipEntries& entries, bool store = false) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t i = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        if (store) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace testing_support
