/*
 * Tests the platform's text, number, date and format helpers against fixed tables of inputs and
 * expected results. Most tests loop over a local array of cases and stream the input as UTF-8 on
 * failure, so the failing case is named in the message. The tests share no state and need no order
 * among them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/text/SysUtils.h"

namespace {

TEST(Conversions, BooleansAsTheDebugKeyIsRead)
{
    struct Case {
        String text;
        bool ok, value;
    } cases[] = {{u"1", true, true},  {u"-1", true, true},    {u"TRUE", true, true},   {u"true", true, true},
                 {u"0", true, false}, {u"0.0", true, false},  {u"false", true, false}, {u"FaLsE", true, false},
                 {u"", false, false}, {u"yes", false, false}, {u"abc", false, false}};
    for (const auto& c : cases) {
        // Seeded with the opposite of the expected value, so a TryStrToBool that reported success
        // without writing its result fails the check below.
        bool v = !c.value;
        EXPECT_EQ(TryStrToBool(c.text, v), c.ok) << UTF8Encode(c.text);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << UTF8Encode(c.text);
        }
    }
    // The throwing form reports the same refusal that TryStrToBool returns as false.
    EXPECT_THROW(StrToBool(u"maybe"), EConvertError);
}

TEST(Conversions, WholeNumbers)
{
    EXPECT_EQ(StrToIntDef(u"12", 0), 12);
    EXPECT_EQ(StrToIntDef(u"-7", 0), -7);
    // Leading spaces and a fractional part are both refused, falling back to the default instead
    // of being trimmed or truncated.
    EXPECT_EQ(StrToIntDef(u" 7", 0), 0);
    EXPECT_EQ(StrToIntDef(u"7.0", 0), 0);
    EXPECT_EQ(StrToIntDef(u"", 5), 5);
    // A number too large for the integer type yields the default rather than a wrapped value.
    EXPECT_EQ(StrToIntDef(u"99999999999999999999", 3), 3);
    // A leading zero does not mean octal: "012" reads as twelve.
    EXPECT_EQ(StrToIntDef(u"012", 0), 12);
    // A leading "$" marks hexadecimal: "$10" is 0x10, which is 16.
    EXPECT_EQ(StrToIntDef(u"$10", 0), 16);
    // The platform's integers are 32-bit: a price times a count read from texts always fits.
    EXPECT_EQ(StrToIntDef(u"2147483647", 0), 2147483647);
    // The expected value carries LL so that 2147483648 has a type that holds it before it is
    // negated.
    EXPECT_EQ(StrToIntDef(u"-2147483648", 0), -2147483648LL);
    // One past either end of the 32-bit range falls back to the default.
    EXPECT_EQ(StrToIntDef(u"2147483648", 0), 0);
    EXPECT_EQ(StrToIntDef(u"-2147483649", 0), 0);
    EXPECT_THROW(StrToInt(u"2147483648"), EConvertError);
    EXPECT_THROW(StrToInt(u"ERR"), EConvertError);
}

TEST(Formats, PictureFormats)
{
    struct Case {
        const char16_t* format;
        double value;
        const char16_t* expected;
    } cases[] = {{u"#,##0", 1234, u"1,234"}, {u"#,##0", 0, u"0"},       {u"#,##0", -1234567, u"-1,234,567"},
                 {u"#,##0", 999, u"999"},    {u"0.##", 0.85f, u"0.85"}, {u"0.##", 0.9f, u"0.9"},
                 {u"0.##", 1, u"1"},         {u"0.##", 0.125, u"0.13"}, {u"#,##0", 2.5, u"3"}};
    // Float literals such as 0.85f widen to double slightly off their decimal value, so these
    // cases check that the format rounds them to the places shown; "#,##0" with 2.5 gives "3",
    // rounding half away from zero.
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << UTF8Encode(c.format) << " " << c.value;
}

TEST(Formats, SingleRoundingHalvesAwayFromZero)
{
    EXPECT_EQ(RoundSingle(0.9f * 25.0f), 23);  // 22.5
    EXPECT_EQ(RoundSingle(0.9f * 15.0f), 14);  // 13.5
    // The product is about 212.5 and rounds up to 213.
    EXPECT_EQ(RoundSingle(0.85f * 250.0f), 213);
    // Halves round away from zero, so -2.5 gives -3 rather than the even -2.
    EXPECT_EQ(RoundSingle(-2.5f), -3);
}

// A value with no 64-bit whole number is a conversion failure, never a wrapped or made-up number.
TEST(Formats, SingleRoundingRefusesWhatHasNoWholeNumber)
{
    // 9.3e18 and 2^63 both lie just above the largest int64, 2^63 - 1.
    const float outside[] = {std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             9.3e18f,
                             -9.3e18f,
                             0x1p63f,
                             3.4e38f};
    for (float value : outside)
        EXPECT_THROW(RoundSingle(value), EConvertError) << value;
    // The lower bound is different: -2^63 is exactly the int64 minimum, so it converts.
    EXPECT_EQ(RoundSingle(-0x1p63f), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(RoundSingle(0x1p62f), int64_t(1) << 62);
    // The result shows the float's own value, not a rounding step.
    EXPECT_EQ(RoundSingle(4.5e11f), 449999994880);  // the nearest single-precision value
}

TEST(Text, CopyPosAndOrdinalCompare)
{
    // Copy counts from 1: start 3 with count 8 takes the third through tenth characters.
    EXPECT_EQ(Copy(u"AB12345678", 3, 8), u"12345678");
    EXPECT_EQ(Copy(u"abc", 5, 2), u"");
    // A count past the end is clipped; "  F10 " is six UTF-16 units, so position 7 is the first
    // CJK character.
    EXPECT_EQ(Copy(u"  F10 日結報表", 7, 100), u"日結報表");
    EXPECT_EQ(Pos(u"紅", u"紅茶"), 1);
    // The comparison is by character, not by number: '1' sorts before '9', so "710" comes first.
    EXPECT_LT(CompareStr(u"710", u"79"), 0);
    EXPECT_GT(CompareStr(u"7A", u"79"), 0);
    EXPECT_EQ(Trim(String(u"\t x \r\n")), u"x");
}

TEST(Text, Utf8RoundTripAndInvalidBytes)
{
    // The emoji is a surrogate pair in UTF-16 and four bytes in UTF-8, so the round trip covers
    // both forms.
    const String s = u"台😀a";
    EXPECT_EQ(UTF8Decode(UTF8Encode(s)), s);
    // A truncated sequence becomes one U+FFFD.
    EXPECT_EQ(UTF8Decode("\xC3"), String(1, char16_t(0xFFFD)));
    // The bad byte is replaced alone; the following 'b' survives.
    EXPECT_EQ(UTF8Decode("a\xFF"
                         "b"),
              String(u"a\uFFFDb"));
}

// Long ASCII runs go through in blocks: whatever stands before, inside or after a block comes out
// the same as alone.
TEST(Text, Utf8ConversionsAroundLongAsciiRuns)
{
    // Because before + after is always 40, the multibyte and invalid sequences move through every
    // offset relative to any block boundary.
    for (size_t before = 0; before <= 40; ++before) {
        const size_t after = 40 - before;
        const std::string bytes = std::string(before, 'x') + "\xE5\x8F\xB0" + std::string(after, 'y') + "\xFF" +
            std::string(before, 'z') + "\xF0\x9F\x98\x80";
        const String text =
            String(before, u'x') + u"台" + String(after, u'y') + u"\uFFFD" + String(before, u'z') + u"😀";
        EXPECT_EQ(UTF8Decode(bytes), text) << before;
        // Decoding replaced the bad byte with U+FFFD, which encodes back as EF BF BD.
        const std::string clean = std::string(before, 'x') + "\xE5\x8F\xB0" + std::string(after, 'y') + "\xEF\xBF\xBD" +
            std::string(before, 'z') + "\xF0\x9F\x98\x80";
        EXPECT_EQ(UTF8Encode(text), clean) << before;
        // A lone half of a pair has no UTF-8 form, wherever it stands.
        const String lone = String(before, u'a') + char16_t(0xD800) + String(after, u'b');
        EXPECT_EQ(UTF8Encode(lone), std::string(before, 'a') + "\xEF\xBF\xBD" + std::string(after, 'b')) << before;
    }
}

TEST(Text, QueryValuesEncodedOnlyWhereNeeded)
{
    struct Case {
        String value, encoded;
    } cases[] = {
        {u"QQ12345678", u"QQ12345678"}, {u"71", u"71"},         {u"a-b_c.d~e", u"a-b_c.d~e"}, {u"", u""},
        {u"a&b=c", u"a%26b%3Dc"},       {u"#1 2", u"%231%202"}, {u"7C+", u"7C%2B"},           {u"嵐", u"%E5%B5%90"},
        {u"/?%", u"%2F%3F%25"}};
    // Unreserved characters stay as they are; anything else becomes %XX in uppercase hex, one per
    // UTF-8 byte, as "嵐" shows.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeQueryValue(c.value), c.encoded) << UTF8Encode(c.value);
    }
}

TEST(Dates, FormatAndStrictParse)
{
    TDateTime dt;
    ASSERT_TRUE(TryParseDateTime(u"2026-02-28 09:05:07", dt));
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", dt), u"2026-02-28 09:05:07");
    // 2026 is not a leap year, so the day after February 28 is March 1.
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd", dt.IncDay(1)), u"2026-03-01");
    // Each is refused: an unpadded month, a day February lacks, an empty or foreign text, and a
    // 'T' separator.
    for (const char16_t* bad : {u"2026-2-28 09:05:07", u"2026-02-30 00:00:00", u"", u"abc", u"2026-02-28T09:05:07"})
        EXPECT_FALSE(TryParseDateTime(bad, dt)) << UTF8Encode(bad);
}

// "m" and "d" alone are the month and day without a leading zero; the short date is yyyy/m/d.
TEST(SysUtils, ShortDateAndUnpaddedMonthAndDay)
{
    struct Case {
        TDateTime date;
        const char16_t* shortDate;
        const char16_t* padded;
    } cases[] = {
        {{2025, 6, 8}, u"2025/6/8", u"2025/06/08"},
        {{2025, 12, 31}, u"2025/12/31", u"2025/12/31"},
        {{2026, 1, 1}, u"2026/1/1", u"2026/01/01"},
        {{2025, 10, 5}, u"2025/10/5", u"2025/10/05"},
    };
    // DateToStr must agree with the unpadded "yyyy/m/d" picture.
    for (const Case& c : cases) {
        EXPECT_EQ(DateToStr(c.date), c.shortDate);
        EXPECT_EQ(FormatDateTime(u"yyyy/m/d", c.date), c.shortDate);
        EXPECT_EQ(FormatDateTime(u"yyyy/mm/dd", c.date), c.padded);
    }
}

}  // namespace
