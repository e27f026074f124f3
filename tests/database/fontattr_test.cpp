/*
 * Checks the byte form of a language's font attributes. One record is twelve bytes: a four-byte
 * colour and a four-byte size, both little-endian, then one flag byte each for italic, bold,
 * underline and strike-out. An array is twelve such records back to back, and a value too short
 * for a record decodes as the default record.
 */
#include <gtest/gtest.h>

#include "database/fontattr.h"

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

TEST(FontAttr, RecordIsTwelveLittleEndianBytesItalicFirst) {
    TLangFontAttrRec r;
    r.Italic = true;
    r.StrikeOut = true;
    r.Size = 14;
    r.Color = 0x0000FF;
    // Colour 0x0000FF gives ff 00 00 00 and size 14 gives 0e 00 00 00; italic and strike-out set
    // the first and last flag bytes.
    EXPECT_EQ(LangFontAttrToBytes(r).toHex(' '), "ff 00 00 00 0e 00 00 00 01 00 00 01");
    EXPECT_EQ(LangFontAttrFromBytes(LangFontAttrToBytes(r)), r);

    EXPECT_EQ(LangFontAttrToBytes(DefaultLangFontAttr()).toHex(' '), "00 00 00 00 ff ff ff ff 00 00 00 00");
    TLangFontAttrRec wide;
    wide.Color = 0x20000000;
    wide.Size = -300;
    wide.Bold = wide.Underline = true;
    // Size -300 is 0xFFFFFED4, so its bytes run d4 fe ff ff; bold and underline are the middle two
    // flag bytes.
    EXPECT_EQ(LangFontAttrToBytes(wide).toHex(' '), "00 00 00 20 d4 fe ff ff 00 01 01 00");
    EXPECT_EQ(LangFontAttrFromBytes(LangFontAttrToBytes(wide)), wide);
}

TEST(FontAttr, MissingOrShortValuesDecodeAsTheDefault) {
    const TLangFontAttrRec def = DefaultLangFontAttr();
    EXPECT_EQ(def.Color, 0);
    EXPECT_EQ(def.Size, -1);
    EXPECT_FALSE(def.Italic || def.Bold || def.Underline || def.StrikeOut);
    EXPECT_EQ(LangFontAttrFromBytes(QByteArray()), def);
    EXPECT_EQ(LangFontAttrFromBytes(hex("ff0000000e000000010000")), def);  // eleven bytes
    // Any flag byte other than 0 is on; bytes after the twelfth are ignored.
    const TLangFontAttrRec r = LangFontAttrFromBytes(hex("01000000020000000002000099"));
    EXPECT_EQ(r.Color, 1);
    EXPECT_EQ(r.Size, 2);
    EXPECT_FALSE(r.Italic);
    EXPECT_TRUE(r.Bold);
    EXPECT_FALSE(r.Underline);
    EXPECT_FALSE(r.StrikeOut);
    // An offset past the end reads nothing.
    EXPECT_EQ(LangFontAttrFromBytes(hex("010000000200000000020000"), 1), def);
}

TEST(FontAttr, ArrayIsTwelveRecordsSlotOneFirst) {
    TLangFontAttrArray a;
    a[2].Bold = true;  // slot 3
    const QByteArray bytes = LangFontAttrArrayToBytes(a);
    ASSERT_EQ(bytes.size(), 144);
    for (int i = 0; i < 144; ++i) {
        if (i % 12 >= 8) {
            // Only flag bytes are checked. Slot 3 starts at byte 24, so its bold flag, the second
            // flag byte, is byte 24 + 9 = 33.
            EXPECT_EQ(bytes[i], i == 33 ? 1 : 0) << "byte " << i;
        }
    }
    EXPECT_EQ(LangFontAttrArrayFromBytes(bytes), a);

    // A value cut short: the slots it covers in full keep their records, the rest read as the default.
    a[0].Size = 20;
    a[1].Color = 0x00FF00;
    // Thirty bytes hold slots 1 and 2 whole (24 bytes) and only six bytes of slot 3, so slot 3
    // decodes as the default.
    const TLangFontAttrArray cut = LangFontAttrArrayFromBytes(LangFontAttrArrayToBytes(a).left(30));
    EXPECT_EQ(cut[0], a[0]);
    EXPECT_EQ(cut[1], a[1]);
    for (size_t i = 2; i < 12; ++i) EXPECT_EQ(cut[i], DefaultLangFontAttr()) << "slot " << i + 1;
    for (const auto& r : LangFontAttrArrayFromBytes(QByteArray())) EXPECT_EQ(r, DefaultLangFontAttr());
}

}  // namespace
