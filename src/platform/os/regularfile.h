#pragma once
// Opening a file chosen by the user for reading without ever waiting on it:
// a named pipe, a device, a socket or a folder is refused with a sentence
// saying what it is, instead of blocking the caller in open() or read().

#include <QString>

namespace os {

// Opens `path` read-only. Returns a descriptor of a regular file (in blocking
// mode, closed on exec; the caller closes it), or -1 with `problem` set to a
// sentence saying why the file cannot be read.
int openRegularFile(const QString& path, QString& problem);

// Why `path` cannot be read as a regular file; empty when it can.
QString regularFileProblem(const QString& path);

// When `path` names something other than a regular file (after links), a
// sentence saying what it is; empty for a regular file or for no file at all.
// It is only looked at, never opened.
QString specialFileProblem(const QString& path);

}  // namespace os
