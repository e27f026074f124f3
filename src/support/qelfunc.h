#pragma once
// The maker's utility routines: lists from delimited texts, padding, pieces of
// texts, file names and sizes, version weights, starting a program.
// Positions and lengths count characters (QChar), from 1.

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>

// A text that should have been a number, a date or another value is not one.
class EConvertError : public std::exception {
public:
    explicit EConvertError(const QString& message) : message_(message), what_(message.toStdString()) {}
    const char* what() const noexcept override { return what_.c_str(); }
    const QString& message() const { return message_; }

private:
    QString message_;
    std::string what_;
};

// The text as a decimal integer: an optional sign and digits, nothing else;
// anything else (the empty text included) raises EConvertError.
int QelStrToInt(const QString& text);

// Appends the pieces of `text` between `delimiter`s to `list` (emptied first
// when `clearFirst`). A text that ends with the delimiter gives no empty last
// piece; an empty text gives none; a blank text drops what follows its last delimiter.
void QelStrToList(QString text, QStringList& list, QChar delimiter, bool clearFirst = true);

// Each of / \ : * ? " < > | becomes one blank; nothing else changes.
QString QelStripIllegalFilenameCharacters(const QString& text);

// The size in bytes of the file or folder entry at `path`; 0 when there is none.
qint64 QelFileSize(const QString& path);

// `fill` put in front of (behind) the text until it is `length` long; never cut.
QString QelPadLeft(const QString& text, int length, QChar fill);
QString QelPadRight(const QString& text, int length, QChar fill);

// At most `count` characters from `start` (from 1); a count of 0 or below runs to the end.
QString QelSubStr(const QString& text, int start, int count);

// Position (from 1) of `sub` in `text`, letter case ignored; 0 when absent.
int QelPosCaseInsensitive(const QString& sub, const QString& text);

// a.b.c.d weighs a + b/100 + c/10000 + d/1000000; an empty version weighs 0.
// A part that is not a decimal integer (an empty one included) raises EConvertError.
double QelVersionWeight(const QString& version);

// Starts `program` with `arguments` (no shell, no quoting); with `wait` returns
// when it has ended. False when it could not be started.
bool QelLaunchFile(const QString& program, const QStringList& arguments = {}, bool wait = false);
