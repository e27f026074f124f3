#pragma once
// The font of one language column: colour, size and four style flags, and the
// twelve of them that a glossary keeps, one per language slot. Stored as twelve
// bytes per record: colour and size as 32-bit little-endian integers, then one
// byte each (0 or 1) for italic, bold, underline and strike-out, in that order.

#include <QByteArray>
#include <array>

struct TLangFontAttrRec {
    qint32 Color = 0;  // red in the lowest byte; 0 (and 0x20000000) is the grid's default colour
    qint32 Size = -1;  // points; -1 is the configured default grid font size
    bool Italic = false;
    bool Bold = false;
    bool Underline = false;
    bool StrikeOut = false;

    bool operator==(const TLangFontAttrRec&) const = default;
};

// Language slot i (1 to 12) is element i - 1.
using TLangFontAttrArray = std::array<TLangFontAttrRec, 12>;

constexpr int kLangFontAttrSize = 12;
constexpr int kLangFontAttrArraySize = kLangFontAttrSize * 12;

// Colour 0, size -1, no flags: no particular font.
TLangFontAttrRec DefaultLangFontAttr();

// The twelve bytes of a record.
QByteArray LangFontAttrToBytes(const TLangFontAttrRec& attr);
// The record held at `offset`; the default record when fewer than twelve bytes are
// there (a NULL or short value). A flag byte other than 0 reads as on.
TLangFontAttrRec LangFontAttrFromBytes(const QByteArray& bytes, qsizetype offset = 0);

// The 144 bytes of an array, slot 1 first.
QByteArray LangFontAttrArrayToBytes(const TLangFontAttrArray& attrs);
// Every slot whose twelve bytes are not all present reads as the default record.
TLangFontAttrArray LangFontAttrArrayFromBytes(const QByteArray& bytes);
