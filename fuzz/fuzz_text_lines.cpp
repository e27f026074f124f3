// The text exchange file's reader on any bytes: the start of the file (byte-order
// marks), its lines (LF, CR, CR LF, bad UTF-8) and the split of each line.
#include <QBuffer>

#include "exchange/importtextfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TTextLineReader lines(buffer, QStringLiteral("fuzz.txt"));
    TLangOrExpArray values;
    try {
        lines.Rewind();
        while (!lines.AtEnd()) TImportTextFile::LoadArrayFromText(lines.ReadLine(), values);
    } catch (const EImportError&) {
        // A refused file or line: what the user is told.
    }
    return 0;
}
