#include "platform/office/workbookreader.h"

#include <QFile>
#include <cmath>

#include "platform/office/xlsreader.h"
#include "platform/office/xlsxreader.h"
#include "platform/os/regularfile.h"

namespace office {

WorkbookKind SniffWorkbook(const QByteArray& head) {
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) return WorkbookKind::Xlsx;
    if (head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) return WorkbookKind::Xls;
    return WorkbookKind::Unknown;
}

std::unique_ptr<WorkbookReader> OpenWorkbook(const QString& path) {
    // Opened without blocking: a named pipe or a device is refused, never waited on.
    QString problem;
    const int fd = os::openRegularFile(path, problem);
    if (fd < 0) throw WorkbookError(problem);
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    const QByteArray head = file.read(8);
    file.close();
    switch (SniffWorkbook(head)) {
        case WorkbookKind::Xlsx:
            return std::make_unique<XlsxReader>(path);
        case WorkbookKind::Xls:
            return std::make_unique<XlsReader>(path);
        case WorkbookKind::Unknown:
            break;
    }
    throw WorkbookError(QStringLiteral("The file is neither an XLSX nor an XLS workbook."));
}

std::string WorkbookReader::firstCell(int index) {
    const std::unique_ptr<SheetReader> sheet = openSheet(index);
    SheetRow row;
    if (!sheet->next(row, 1) || row.index != 0) return {};
    return std::string(row.utf8(0));
}

QString NumberText(double value) {
    if (std::isnan(value) || std::isinf(value)) return QString();
    if (value == std::floor(value) && std::fabs(value) < 1e15) return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

}  // namespace office
