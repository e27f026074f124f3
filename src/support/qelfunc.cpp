/*
 * Text, file and process helpers; QelVersionWeight builds on QelStrToList and QelStrToInt, so a
 * bad version part comes out as the EConvertError that QelStrToInt throws.
 */
#include "support/qelfunc.h"

#include <QFileInfo>
#include <algorithm>

#include "platform/os/os.h"

int QelStrToInt(const QString& text) {
    // Only an optional sign and ASCII digits: toInt alone would also take blanks around the number.
    qsizetype i = text.startsWith('-') || text.startsWith('+') ? 1 : 0;
    // A lone sign or an empty text leaves nothing to check, so ok starts false.
    bool ok = i < text.length();
    for (; ok && i < text.length(); ++i) ok = text[i] >= '0' && text[i] <= '9';
    // toInt can still fail on overflow, e.g. "99999999999", which then throws too.
    const int value = ok ? text.toInt(&ok, 10) : 0;
    if (!ok) throw EConvertError(QStringLiteral("\"%1\" is not a valid integer value").arg(text));
    return value;
}

void QelStrToList(QString text, QStringList& list, QChar delimiter, bool clearFirst) {
    if (clearFirst) list.clear();
    // An empty or blank text (each code 32 or below) gets no trailing delimiter; "a,b" becomes
    // "a,b," and yields a and b.
    const bool blank = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
    if (!text.endsWith(delimiter) && !blank) text += delimiter;
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(delimiter, from)) >= 0; from = at + 1) list.append(text.mid(from, at - from));
}

QString QelStripIllegalFilenameCharacters(const QString& text) {
    QString result = text;
    for (QChar c : QStringLiteral("/\\:*?\"<>|")) result.replace(c, QLatin1Char(' '));
    return result;
}

qint64 QelFileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

QString QelPadLeft(const QString& text, int length, QChar fill) {
    return text.rightJustified(length, fill);
}

QString QelPadRight(const QString& text, int length, QChar fill) {
    return text.leftJustified(length, fill);
}

QString QelSubStr(const QString& text, int start, int count) {
    if (count <= 0) count = text.length();
    if (text.isEmpty() || start > text.length()) return QString();
    // A start of 0 or below reads from the first character; e.g. ("abc", 0, 2) gives "ab".
    return text.mid(std::max(start, 1) - 1, count);
}

int QelPosCaseInsensitive(const QString& sub, const QString& text) {
    if (sub.isEmpty()) return 0;
    // indexOf gives -1 when absent, so adding one yields the 0 for not found.
    return text.toUpper().indexOf(sub.toUpper()) + 1;
}

double QelVersionWeight(const QString& version) {
    QStringList parts;
    QelStrToList(version, parts, '.', true);
    double weight = 0;
    double divisor = 1;
    for (const QString& part : parts) {
        // e.g. "1.2.3" weighs 1 + 0.02 + 0.0003 = 1.0203.
        weight += QelStrToInt(part) / divisor;
        divisor *= 100;
    }
    return weight;
}

bool QelLaunchFile(const QString& program, const QStringList& arguments, bool wait) {
    return os::launch(program, arguments, wait);
}
