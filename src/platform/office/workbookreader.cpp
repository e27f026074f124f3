#include "platform/office/workbookreader.h"

#include <QDate>
#include <QFile>
#include <cctype>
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

std::unique_ptr<WorkbookReader> OpenWorkbook(const QString& path, const Waiting& waiting) {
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
            return std::make_unique<XlsReader>(path, waiting);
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

NumberKind KindOfNumberFormat(int id, std::string_view code) {
    if (code.empty()) {
        if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return NumberKind::Date;
        if (id == 46) return Elapsed('h', 3, 1);  // [h]:mm:ss
        if ((id >= 18 && id <= 21) || id == 45 || id == 47) return NumberKind::Time;
        if (id == 22) return NumberKind::DateTime;
        return NumberKind::Number;
    }
    bool date = false, time = false, month = false, seconds = false;
    char elapsed = 0;  // the unit in brackets: 'h', 'm' or 's'
    int digits = 0;    // and how many times it is written there
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = char(std::tolower(uchar(code[i])));
        if (c == ';') break;  // the first section is the one for positive numbers and dates
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // a literal character, or one whose width or fill is meant
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) break;
            const std::string_view inside = code.substr(i + 1, end - i - 1);
            // [h], [mm], [ss]: elapsed time; anything else (a colour, a locale, a condition) is not.
            if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos &&
                std::string_view("hHmMsS").find(inside[0]) != std::string_view::npos) {
                time = true;
                if (!elapsed) {
                    elapsed = char(std::tolower(uchar(inside[0])));
                    digits = int(std::min<size_t>(inside.size(), 3));
                }
            }
            i = end;
        } else if (c == 'g' && code.substr(i).size() >= 7 &&
                   QLatin1StringView(code.substr(i, 7).data(), 7)
                           .compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            i += 6;
        } else if (c == 'a' && (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm" ||
                                code.substr(i, 3) == "A/P" || code.substr(i, 3) == "a/p")) {
            time = true;
            i += code[i + 1] == '/' ? 2 : 4;
        } else if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
            seconds = seconds || c == 's';
        } else if (c == 'm') {
            month = true;
        }
    }
    // "m" is a month beside a day or a year or on its own, a minute beside hours or seconds.
    if (month && !time) date = true;
    if (elapsed && !date) {
        // The units after the one in brackets: minutes ("m" beside it), seconds.
        const int parts = elapsed == 'h' ? (seconds ? 3 : month ? 2 : 1) : elapsed == 'm' && seconds ? 2 : 1;
        return Elapsed(elapsed, parts, digits);
    }
    if (date && time) return NumberKind::DateTime;
    if (date) return NumberKind::Date;
    if (time) return NumberKind::Time;
    return NumberKind::Number;
}

namespace {

// 1.5 days as [h]:mm:ss: "36:00:00".
QString ElapsedText(double serial, NumberKind kind) {
    const qint64 seconds = std::llround(std::fabs(serial) * 86400);
    const int code = quint8(kind);
    const qint64 first = (code >> 4 & 3) == 0 ? 3600 : (code >> 4 & 3) == 1 ? 60 : 1;  // the first unit, in seconds
    QString text = QStringLiteral("%1").arg(seconds / first, code & 3, 10, QLatin1Char('0'));
    qint64 unit = first;
    for (int k = 1; k < (code >> 2 & 3) && unit > 1; ++k) {
        unit /= 60;
        text += QStringLiteral(":%1").arg(seconds / unit % 60, 2, 10, QLatin1Char('0'));
    }
    return serial < 0 && seconds > 0 ? QLatin1Char('-') + text : text;
}

}  // namespace

QString SerialDateText(double serial, NumberKind kind, bool from1904) {
    if (IsElapsed(kind)) return std::fabs(serial) < 1e9 ? ElapsedText(serial, kind) : NumberText(serial);
    // Counted from 1900 a number below 0 is no date; counted from 1904 it is a day before 1904, and as a time a
    // time below zero. Before the year 1 or past the year 9999 a spreadsheet shows no date either: the number it is.
    if (!std::isfinite(serial) || (serial < 0 && !from1904) || std::fabs(serial) > 4e6) return NumberText(serial);
    const bool negativeTime = kind == NumberKind::Time && serial < 0;
    const qint64 seconds = std::llround((negativeTime ? -serial : serial) * 86400);
    // Whole days rounded down (a moment before the epoch falls on a day before it), the time of day from there.
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((86399 - seconds) / 86400);
    const qint64 inDay = seconds - days * 86400;
    QString date;
    if (!from1904 && days == 60) {
        date = QStringLiteral("1900-02-29");  // the day that spreadsheets count and the calendar does not
    } else {
        const QDate day =
            from1904 ? QDate(1904, 1, 1).addDays(days) : QDate(1899, 12, days < 60 ? 31 : 30).addDays(days);
        if (day.year() < 1 || day.year() > 9999) return NumberText(serial);
        date = day.toString(Qt::ISODate);
    }
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(inDay / 3600, 2, 10, QLatin1Char('0'))
                             .arg(inDay / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(inDay % 60, 2, 10, QLatin1Char('0'));
    switch (kind) {
        case NumberKind::Date:
            return date;
        case NumberKind::Time:
            return negativeTime ? QLatin1Char('-') + time : time;
        case NumberKind::DateTime:
            return date + QLatin1Char(' ') + time;
        default:
            break;
    }
    return NumberText(serial);
}

}  // namespace office
