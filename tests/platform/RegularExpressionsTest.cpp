#include <gtest/gtest.h>

#include "platform/text/RegularExpressions.h"

namespace {

TEST(RegularExpressions, MatchesSpanTheWholeInput)
{
    struct Case {
        String input;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"12345678", u"^\\d{8}$", true},
        {u"12345678\n", u"^\\d{8}$", false},  // "$" before a final line feed is no end
        {u"12345678\r\n", u"^\\d{8}$", false},
        {u"1234\n5678", u"^\\d{8}$", false},
        {u"123456789", u"^\\d{8}$", false},
        {u"１２３４５６７８", u"^\\d{8}$", false},  // full-width digits are no "\d"
        {u"x12345678", u"\\d{8}", false},           // without anchors the span still counts
        {u"12345678x", u"\\d{8}", false},
        {u"ab", u"a|ab", true},  // the engine backtracks into the whole match
        {u"/ABC+123", u"^/[A-Z0-9\\.\\-\\+]+$", true},
        {u"/abc+123", u"^/[A-Z0-9\\.\\-\\+]+$", false},  // case-sensitive
        {u"/ÄBC+123", u"^/[A-Z0-9\\.\\-\\+]+$", false},
        {u"", u"^[0-9]+$", false},
        {u"", u"^$", true},
        {String(u"12") + char16_t(0xD800) + u"34", u"^.+$", false},  // a lone surrogate never matches
        {u"中文", u"^..$", true},                                    // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWholeMatch(c.input, c.pattern), c.match) << UTF8Encode(c.input) << " ~ " << UTF8Encode(c.pattern);
}

TEST(RegularExpressions, BrokenPatternRaises)
{
    EXPECT_THROW(IsWholeMatch(u"1", u"[0-9"), Exception);
}

}  // namespace
