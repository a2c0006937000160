/*
 * Checks how TIniFile reads profile text: each test writes raw bytes to a temporary file, opens a
 * TIniFile on it and compares what ReadString and ReadInteger return. The fixture remembers every
 * file it made and deletes them after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/ini/IniFiles.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    String write(const std::string& bytes)
    {
        // mkstemp replaces the trailing XXXXXX in place, so the template must be a writable array.
        char name[] = "/tmp/ini-test-XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        // Binary mode keeps CR LF pairs and byte order marks exactly as given.
        std::ofstream(name, std::ios::binary) << bytes;
        paths.push_back(name);
        return UTF8Decode(name);
    }
    void TearDown() override
    {
        for (auto& p : paths)
            std::remove(p.c_str());
    }
    std::vector<std::string> paths;
};

TEST_F(IniFileTest, ProfileRules)
{
    TIniFile ini(
        write("; comment\r\n[sqlca]\r\n  placeid =  \"7x\"  \r\nPORT=12\r\nEmpty=\r\nQuoted='a b'\r\n"
              "Half=\"abc\r\nKey=first\r\nkey=second\r\n[Other]\r\nTitle=nope\r\n"));
    // Section and key match in any case; blanks around the value and its enclosing double quotes
    // are dropped, leaving 7x.
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"PLACEID", u"QQ"), u"7x");
    EXPECT_EQ(ini.ReadInteger(u"SQLCA", u"Port", 0), 12);
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"Empty", u"def"), u"");  // empty value is not missing
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"Missing", u"def"), u"def");
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"Quoted", u""), u"a b");
    // An opening quote with no closing one stays part of the value.
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"Half", u""), u"\"abc");
    // Of two keys differing only in case, the first wins.
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"KEY", u""), u"first");
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"Title", u"def"), u"def");  // other section
}

TEST_F(IniFileTest, IntegersAsThePortCheckReadsThem)
{
    struct Case {
        std::string line;
        int64_t expected;
    } cases[] = {{"Port=abc", 0}, {"Port=0", 0}, {"Port=-1", -1}, {"Port= 3 ", 3}, {"Port=3x", 0}, {"", 0}};
    // Only a whole integer, blanks aside, counts: 3x gives 0, and the empty line leaves Port
    // missing, so the default 0 returns.
    for (const auto& c : cases) {
        TIniFile ini(write("[SQLCA]\n" + c.line + "\n"));
        EXPECT_EQ(ini.ReadInteger(u"SQLCA", u"Port", 0), c.expected) << c.line;
    }
}

TEST_F(IniFileTest, EncodingsByByteOrderMark)
{
    const String title = u"雲澗自然教育園區";
    // Big5 bytes of the title, as the sites' Windows machines write the file.
    const std::string big5 = "\xB6\xB3\xBC\xEE\xA6\xDB\xB5\x4D\xB1\xD0\xA8\x7C\xB6\xE9\xB0\xCF";
    EXPECT_EQ(TIniFile(write("[SQLCA]\r\nTitle=" + big5 + "\r\n")).ReadString(u"SQLCA", u"Title", u""), title);
    EXPECT_EQ(TIniFile(write("\xEF\xBB\xBF[SQLCA]\r\nTitle=" + UTF8Encode(title) + "\r\n"))
                  .ReadString(u"SQLCA", u"Title", u""),
              title);
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : u"[SQLCA]\r\nTitle=" + title + u"\r\n") {
        // Units go low byte first, matching the FF FE mark.
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    EXPECT_EQ(TIniFile(write(utf16)).ReadString(u"SQLCA", u"Title", u""), title);
}

TEST_F(IniFileTest, LongValuesAreCutAndMissingFilesHaveNoKeys)
{
    TIniFile ini(write("[SQLCA]\nLOGO=" + std::string(3000, 'x') + "\n"));
    EXPECT_EQ(ini.ReadString(u"SQLCA", u"LOGO", u"").size(), 2047u);
    TIniFile none(u"/nonexistent/ticket.ini");
    EXPECT_EQ(none.ReadString(u"SQLCA", u"PLACEID", u"QQ"), u"QQ");
}

}  // namespace
