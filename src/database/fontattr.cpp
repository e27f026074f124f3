/*
 * Packs font records into the twelve-byte layout and reads them back, one record at a time or all
 * twelve slots as 144 bytes. Reading never fails: any slot whose bytes are missing falls back to
 * the default record.
 */
#include "database/fontattr.h"

namespace {

// Lowest byte first, whatever the host's byte order.
void putInt32(QByteArray& out, qint32 v) {
    const auto u = quint32(v);
    for (int i = 0; i < 4; ++i) out.append(char((u >> (8 * i)) & 0xFF));
}

qint32 getInt32(const QByteArray& in, qsizetype at) {
    quint32 u = 0;
    for (int i = 0; i < 4; ++i) u |= quint32(quint8(in.at(at + i))) << (8 * i);
    return qint32(u);
}

}  // namespace

TLangFontAttrRec DefaultLangFontAttr() {
    return TLangFontAttrRec{};
}

QByteArray LangFontAttrToBytes(const TLangFontAttrRec& attr) {
    QByteArray out;
    out.reserve(kLangFontAttrSize);
    putInt32(out, attr.Color);
    putInt32(out, attr.Size);
    out.append(char(attr.Italic ? 1 : 0));
    out.append(char(attr.Bold ? 1 : 0));
    out.append(char(attr.Underline ? 1 : 0));
    out.append(char(attr.StrikeOut ? 1 : 0));
    return out;
}

TLangFontAttrRec LangFontAttrFromBytes(const QByteArray& bytes, qsizetype offset) {
    if (offset < 0 || bytes.size() - offset < kLangFontAttrSize) return DefaultLangFontAttr();
    TLangFontAttrRec r;
    r.Color = getInt32(bytes, offset);
    r.Size = getInt32(bytes, offset + 4);
    r.Italic = bytes.at(offset + 8) != 0;
    r.Bold = bytes.at(offset + 9) != 0;
    r.Underline = bytes.at(offset + 10) != 0;
    r.StrikeOut = bytes.at(offset + 11) != 0;
    return r;
}

QByteArray LangFontAttrArrayToBytes(const TLangFontAttrArray& attrs) {
    QByteArray out;
    out.reserve(kLangFontAttrArraySize);
    for (const TLangFontAttrRec& a : attrs) out.append(LangFontAttrToBytes(a));
    return out;
}

TLangFontAttrArray LangFontAttrArrayFromBytes(const QByteArray& bytes) {
    TLangFontAttrArray attrs;
    // Slot i reads from byte i * 12. A 24-byte value fills slots 1 and 2 and leaves slots 3 to 12
    // at the default.
    for (size_t i = 0; i < attrs.size(); ++i) attrs[i] = LangFontAttrFromBytes(bytes, qsizetype(i) * kLangFontAttrSize);
    return attrs;
}
