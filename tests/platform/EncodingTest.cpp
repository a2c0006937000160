#include <gtest/gtest.h>

#include <string>

#include "platform/text/Encoding.h"

namespace {

// Bytes from the iconv program, the reference for the printer's code page here.
struct Cp950Case {
    const char* name;
    String text;
    std::string bytes;
};

class CP950 : public ::testing::TestWithParam<Cp950Case> { };

TEST_P(CP950, EncodesCharacterByCharacter)
{
    EXPECT_EQ(CP950Encode(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Encoding, CP950,
    ::testing::Values(Cp950Case{"Empty", u"", ""}, Cp950Case{"Ascii", u"AB-12\t\r\n", "AB-12\t\r\n"},
        Cp950Case{"Chinese", u"電子發票", "\xB9\x71\xA4\x6C\xB5\x6F\xB2\xBC"},
        Cp950Case{"FullWidthComma", u"，", "\xA1\x41"}, Cp950Case{"Euro", u"€", "\xA3\xE1"},
        // No code in code page 950: one mark each, the text around them kept.
        Cp950Case{"Unmapped", u"a堃b①c", "a?b?c"}, Cp950Case{"Yen", u"¥", "?"},
        Cp950Case{"OutsideBmp", u"x\U0001F600y", "x?y"}, Cp950Case{"LoneSurrogate", String(1, u'\xD800') + u"z", "?z"},
        Cp950Case{"EndsInHighSurrogate", u"z" + String(1, u'\xD83D'), "z?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CP950, DecodesWhatItEncodes)
{
    const String text = u"嵐峰園務署 驗 票 聯 總計: 1,234元";
    EXPECT_EQ(CP950Decode(CP950Encode(text)), text);
}

TEST(CP950, DecodesBrokenBytesAsReplacementCharacters)
{
    EXPECT_EQ(CP950Decode(std::string("A\xB9", 2)), u"A\uFFFD");
    EXPECT_EQ(CP950Decode(std::string("\xFF"
                                      "B",
                  2)),
        u"\uFFFDB");
}

TEST(CP950, LongTextsConvertWhole)
{
    String text;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        text += u"票a";
        bytes += "\xB2\xBC"
                 "a";
    }
    EXPECT_EQ(CP950Encode(text), bytes);
    EXPECT_EQ(CP950Decode(bytes), text);
}

}  // namespace
