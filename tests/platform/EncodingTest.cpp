#include <gtest/gtest.h>

#include <string>

#include "platform/text/Encoding.h"

namespace {

// Bytes of the Windows code page as the ICU converter windows-950-2000 and the Java charset MS950
// give them; they agree with the iconv program except where Windows has codes of its own.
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

INSTANTIATE_TEST_SUITE_P(
    Encoding, CP950,
    ::testing::Values(Cp950Case{"Empty", u"", ""}, Cp950Case{"Ascii", u"AB-12\t\r\n", "AB-12\t\r\n"},
                      Cp950Case{"Chinese", u"電子發票", "\xB9\x71\xA4\x6C\xB5\x6F\xB2\xBC"},
                      Cp950Case{"FullWidthComma", u"，", "\xA1\x41"}, Cp950Case{"Euro", u"€", "\xA3\xE1"},
                      // No code in code page 950: one mark each, the text around them kept.
                      Cp950Case{"Unmapped", u"a堃b①c", "a?b?c"}, Cp950Case{"Yen", u"¥", "?"},
                      // Windows writes the double-line box characters with its F9xx extension, where iconv
                      // would pick the older A2A4 to A2A7.
                      Cp950Case{"DoubleLineBoxes", u"═╞╡╪╔", "\xF9\xF9\xF9\xE9\xF9\xEB\xF9\xEA\xF9\xDD"},
                      // User-defined characters: three blocks of the private use area, each first and last.
                      Cp950Case{"UserDefinedFA", u"\uE000\uE03E\uE03F\uE310", "\xFA\x40\xFA\x7E\xFA\xA1\xFE\xFE"},
                      Cp950Case{"UserDefined8E", u"\uE311\uEEB7", "\x8E\x40\xA0\xFE"},
                      Cp950Case{"UserDefined81", u"\uEEB8\uF6B0", "\x81\x40\x8D\xFE"},
                      Cp950Case{"UserDefinedC6", u"\uF6B1", "\xC6\xA1"}, Cp950Case{"SingleByteFF", u"\uF8F8", "\xFF"},
                      Cp950Case{"AmongText", u"票═a\uE000b",
                                "\xB2\xBC\xF9\xF9"
                                "a\xFA\x40"
                                "b"},
                      Cp950Case{"OutsideBmp", u"x\U0001F600y", "x?y"},
                      Cp950Case{"LoneSurrogate", String(1, u'\xD800') + u"z", "?z"},
                      Cp950Case{"EndsInHighSurrogate", u"z" + String(1, u'\xD83D'), "z?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CP950, DecodesWhatItEncodes)
{
    const String text = u"嵐峰園務署 驗 票 聯 總計: 1,234元 ═╞╡╪ \uE000\uE310\uE311\uEEB7\uEEB8\uF6B0\uF6B1\uF8F8";
    EXPECT_EQ(CP950Decode(CP950Encode(text)), text);
}

TEST(CP950, DecodesTheOlderBoxCodesToo)
{
    EXPECT_EQ(CP950Decode("\xA2\xA4\xF9\xF9"), u"══");
}

TEST(CP950, DecodesBrokenBytesAsReplacementCharacters)
{
    EXPECT_EQ(CP950Decode(std::string("A\xB9", 2)), u"A\uFFFD");
    EXPECT_EQ(CP950Decode(std::string("\xB9 B\xA4", 4)), u"\uFFFD B\uFFFD");
}

TEST(CP950, LongTextsConvertWhole)
{
    String text;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        text += u"票a";
        bytes +=
            "\xB2\xBC"
            "a";
    }
    EXPECT_EQ(CP950Encode(text), bytes);
    EXPECT_EQ(CP950Decode(bytes), text);
}

}  // namespace
