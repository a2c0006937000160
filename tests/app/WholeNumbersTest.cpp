/*
 * Checks wholeNumberDef against a table of UTF-16 strings, each paired with the result expected
 * when -77 is the fallback. Accepted forms are decimal text with leading spaces and one sign, and
 * hexadecimal after $, x or 0x. Trailing or inner blanks, tabs, lone signs and out-of-range text
 * return the fallback.
 */
#include <gtest/gtest.h>

#include "app/WholeNumbers.h"

namespace {

TEST(WholeNumbers, Table)
{
    struct Case {
        const char16_t* text;
        int32_t expected;  // -77 is the default passed in
    } cases[] = {
        {u"", -77},
        {u"abc", -77},
        {u"7", 7},
        {u"0007", 7},
        {u"  1234", 1234},
        {u"1234 ", -77},
        {u"\t12", -77},
        {u"1 2", -77},
        {u" ", -77},
        {u"+42", 42},
        {u"-5", -5},
        {u"+", -77},
        {u"-", -77},
        {u"+-1", -77},
        {u"2147483647", 2147483647},
        {u"2147483648", -77},
        {u"-2147483648", INT32_MIN},
        {u"-2147483649", -77},
        {u"99999999999999999999999", -77},
        {u"1.0", -77},
        {u"\uFF11", -77},  // a full-width digit is no digit
        {u"$1A", 26},
        {u"x1a", 26},
        {u"X1A", 26},
        {u"0x1A", 26},
        {u"0X1a", 26},
        {u" -$10", -16},
        {u"$", -77},
        {u"0x", -77},
        {u"x", -77},
        {u"$1G", -77},
        {u"$FFFFFFFF", -1},
        {u"$80000000", INT32_MIN},
        {u"-$80000000", INT32_MIN},
        {u"-$FFFFFFFF", 1},
        {u"$000000001", -77},  // nine hexadecimal digits
        {u"0x7FFFFFFF", 2147483647},
    };
    // Hexadecimal takes at most eight digits as a 32-bit pattern, so $FFFFFFFF is -1 and a minus
    // sign then negates it: -$FFFFFFFF gives 1, and -$80000000 stays INT32_MIN. Decimal text
    // instead falls back as soon as it leaves the int32 range.
    for (const auto& c : cases)
        EXPECT_EQ(wholeNumberDef(c.text, -77), c.expected) << UTF8Encode(c.text);
}

}  // namespace
