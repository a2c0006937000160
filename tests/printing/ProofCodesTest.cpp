/*
 * Pins the codes printed on an invoice's proof copy: the two-month period and its barcode text,
 * the left and right QR payloads, and the byte block that prints them. Most payload tests start
 * from sample(), change one member and compare a slice of the UTF-8 payload against a hand-built
 * string. The block test rebuilds the whole printer byte stream and compares it byte for byte.
 * sample() derives period from datetime, so a test that changes datetime calls invoicePeriod
 * again, or the two no longer match.
 */
#include <gtest/gtest.h>

#include <string>

#include "ByteDiff.h"
#include "printing/ProofCodes.h"

namespace {

// Builds n copies of the three-byte UTF-8 sequence that pads the right payload, so expectations
// can count fillers in whole characters.
std::string zwsp(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += "\xE2\x80\x8B";
    return out;
}

ProofCodeInput sample()
{
    ProofCodeInput input;
    input.invNo = u"AB12345678";
    input.rnd = u"1234";
    input.datetime = u"2025-06-15 14:23:07";
    // period must follow datetime; LeftQrDate and OfAnEarlyYearHasFewerDigits recompute it the
    // same way after replacing datetime.
    input.period = invoicePeriod(input.datetime);
    input.price = 520;
    input.total = 520;
    input.buyer = u"00000000";
    input.seller = u"24549210";
    input.itemCount = 1;
    // 12 bytes in UTF-8, which the OneItem right-payload case pads with 18 fillers.
    input.qrItemText = u"全票:2:250";
    return input;
}

// ---- Period and barcode -------------------------------------------------------------------

struct PeriodCase {
    const char16_t* datetime;
    int rocYear, oddMonth, evenMonth;
    const char* barcode;  // for AB12345678 and 1234
};

class Period : public ::testing::TestWithParam<PeriodCase> { };

TEST_P(Period, FollowsTheTwoMonthPeriods)
{
    // The ROC year is the calendar year minus 1911 (2025 → 114, 1912 → 1). The odd month is the
    // month rounded down to odd (6 → 5, 12 → 11). The barcode is the three-digit year, the
    // two-digit even month, the invoice number and the random code: 2025-06 gives "114" + "06" +
    // "AB12345678" + "1234".
    const PeriodCase& c = GetParam();
    InvoicePeriod p = invoicePeriod(c.datetime);
    EXPECT_EQ(p.rocYear, c.rocYear);
    EXPECT_EQ(p.oddMonth, c.oddMonth);
    EXPECT_EQ(p.evenMonth, c.evenMonth);
    EXPECT_EQ(UTF8Encode(proofBarcode(u"AB12345678", u"1234", p)), c.barcode);
}

// The 1912 case shows the barcode padding the year to three digits ("001"), unlike the left QR
// date field.
INSTANTIATE_TEST_SUITE_P(ProofCodes, Period,
    ::testing::Values(PeriodCase{u"2025-06-15 14:23:07", 114, 5, 6, "11406AB123456781234"},
        PeriodCase{u"2025-05-01 00:00:00", 114, 5, 6, "11406AB123456781234"},
        PeriodCase{u"2025-01-01 00:00:00", 114, 1, 2, "11402AB123456781234"},
        PeriodCase{u"2025-11-30 12:00:00", 114, 11, 12, "11412AB123456781234"},
        PeriodCase{u"2025-12-31 23:59:59", 114, 11, 12, "11412AB123456781234"},
        PeriodCase{u"2024-02-29 08:00:00", 113, 1, 2, "11302AB123456781234"},
        PeriodCase{u"2011-09-10 08:00:00", 100, 9, 10, "10010AB123456781234"},
        PeriodCase{u"1912-03-01 08:00:00", 1, 3, 4, "00104AB123456781234"}));

// ---- Left QR code ---------------------------------------------------------------------------

TEST(LeftQrPayload, LaysOutEveryField)
{
    // The layout is invoice number, ROC date 1140615, random code, then price and total as eight
    // hex digits each (520 = 0x208), buyer, seller, a 24-character field, the counts tail and 17
    // blanks.
    EXPECT_EQ(UTF8Encode(leftQrPayload(sample())),
        "AB1234567811406151234"
        "00000208"
        "00000208"
        "00000000"
        "24549210"
        "Z7Y2u288j9sjaz6677autQ=="
        ":**********:1:1:1:"
        "                 ");
}

struct DateFieldCase {
    const char16_t* datetime;
    const char* date;
};

class LeftQrDate : public ::testing::TestWithParam<DateFieldCase> { };

TEST_P(LeftQrDate, IsTheRocYearWithMonthAndDay)
{
    ProofCodeInput input = sample();
    input.datetime = GetParam().datetime;
    input.period = invoicePeriod(input.datetime);
    // With a three-digit ROC year the first 21 characters are 10 of invoice number, 7 of date and
    // 4 of random code.
    EXPECT_EQ(UTF8Encode(leftQrPayload(input)).substr(0, 21), std::string("AB12345678") + GetParam().date + "1234");
}

INSTANTIATE_TEST_SUITE_P(ProofCodes, LeftQrDate,
    ::testing::Values(DateFieldCase{u"2025-06-15 14:23:07", "1140615"},
        DateFieldCase{u"2025-01-01 00:00:00", "1140101"}, DateFieldCase{u"2025-12-31 23:59:59", "1141231"},
        DateFieldCase{u"2011-02-03 04:05:06", "1000203"}));

TEST(LeftQrDate, OfAnEarlyYearHasFewerDigits)
{
    ProofCodeInput input = sample();
    input.datetime = u"1999-07-04 10:00:00";
    input.period = invoicePeriod(input.datetime);
    // 1999 gives ROC year 88, written with two digits and no padding, so the prefix is one
    // character shorter: 20.
    EXPECT_EQ(UTF8Encode(leftQrPayload(input)).substr(0, 20),
        "AB12345678880704"
        "1234");
}

struct AmountCase {
    int64_t price;
    int64_t total;
    const char* fields;  // sales amount then total, eight lower-case hexadecimal digits each
};

class LeftQrAmounts : public ::testing::TestWithParam<AmountCase> { };

TEST_P(LeftQrAmounts, AreHexadecimal)
{
    ProofCodeInput input = sample();
    input.price = GetParam().price;
    input.total = GetParam().total;
    // Characters 21 to 36 hold the two amounts. Negative values appear as 32-bit two's complement:
    // -1 → ffffffff, -250 → ffffff06.
    EXPECT_EQ(UTF8Encode(leftQrPayload(input)).substr(21, 16), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(ProofCodes, LeftQrAmounts,
    ::testing::Values(AmountCase{520, 520, "0000020800000208"}, AmountCase{1175, 1234, "00000497000004d2"},
        AmountCase{238, 250, "000000ee000000fa"}, AmountCase{0, 0, "0000000000000000"},
        AmountCase{2147483647, 2147483647, "7fffffff7fffffff"}, AmountCase{-1, -250, "ffffffffffffff06"}));

struct TailCase {
    int items;
    const char* tail;
};

class LeftQrTail : public ::testing::TestWithParam<TailCase> { };

TEST_P(LeftQrTail, CountsTheItems)
{
    ProofCodeInput input = sample();
    input.itemCount = GetParam().items;
    std::string payload = UTF8Encode(leftQrPayload(input));
    // The tail starts with the "==" that ends the 24-character field. The first count is the item
    // count capped at 2, the second is the item count: 5 items give ":2:5:".
    const std::string expected = std::string(GetParam().tail) + std::string(17, ' ');
    ASSERT_GE(payload.size(), expected.size());
    EXPECT_EQ(payload.substr(payload.size() - expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(ProofCodes, LeftQrTail,
    ::testing::Values(TailCase{0, "==:**********:0:0:1:"}, TailCase{1, "==:**********:1:1:1:"},
        TailCase{2, "==:**********:2:2:1:"}, TailCase{5, "==:**********:2:5:1:"},
        TailCase{12, "==:**********:2:12:1:"}));

TEST(LeftQrPayload, FieldsTakeTheWidthOfTheirInput)
{
    ProofCodeInput input = sample();
    input.invNo = u"A1";
    input.seller = u"123";
    std::string payload = UTF8Encode(leftQrPayload(input));
    // Neither invoice number nor seller is padded. Offset 13 + 16 skips the two amount fields to
    // reach the 8-character buyer and the 3-character seller.
    EXPECT_EQ(payload.substr(0, 13), "A111406151234");
    EXPECT_EQ(payload.substr(13 + 16, 8 + 3), "00000000123");
}

TEST(LeftQrPayload, NeedsSomethingToEncrypt)
{
    ProofCodeInput input = sample();
    input.invNo.clear();
    input.rnd.clear();
    // With both invoice number and random code empty the payload cannot be built and an Exception
    // is expected.
    EXPECT_THROW(leftQrPayload(input), Exception);
}

// ---- Right QR code --------------------------------------------------------------------------

struct RightCase {
    const char* name;
    String itemText;
    size_t fillers;
};

class RightQrPayload : public ::testing::TestWithParam<RightCase> { };

TEST_P(RightQrPayload, FillsToSixtySixBytes)
{
    const RightCase& c = GetParam();
    // The item text after "**" is padded with fillers until it reaches at least 66 bytes, that is
    // ceil((66 − bytes) / 3) fillers. 62 bytes take 2 (68), 64 take 1 (67), and 66 or more take
    // none.
    EXPECT_EQ(UTF8Encode(rightQrPayload(c.itemText)), "**" + UTF8Encode(c.itemText) + zwsp(c.fillers));
}

INSTANTIATE_TEST_SUITE_P(ProofCodes, RightQrPayload,
    ::testing::Values(RightCase{"Empty", u"", 22}, RightCase{"OneByte", u"a", 22},
        RightCase{"Bytes62", String(62, u'a'), 2}, RightCase{"Bytes63", String(63, u'a'), 1},
        RightCase{"Bytes64", String(64, u'a'), 1}, RightCase{"Bytes65", String(65, u'a'), 1},
        RightCase{"Bytes66", String(66, u'a'), 0}, RightCase{"Bytes200", String(200, u'a'), 0},
        // Chinese counts three bytes a character: 21 characters and "ab" are 65 bytes.
        RightCase{"Chinese65", String(21, u'票') + u"ab", 1}, RightCase{"Chinese66", String(22, u'票'), 0},
        RightCase{"OneItem", u"全票:2:250", 18}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The block ------------------------------------------------------------------------------

std::string cmd(std::initializer_list<unsigned char> bytes)
{
    // Builds a byte string from a brace list so command bytes, including 0x00, can be written
    // inline; a string literal would end at the first zero.
    std::string out;
    for (unsigned char b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

TEST(ProofCodeBlock, StoresEachPayloadWithItsLength)
{
    ProofCodeInput input = sample();
    // Long enough that the right payload's length needs the high byte: 2 + 300 bytes of text.
    input.qrItemText = String(300, u'x');
    std::string block = proofCodeBlock(input);
    std::string left = UTF8Encode(leftQrPayload(input));
    std::string right = "**" + std::string(300, 'x');

    const std::string model = cmd({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});
    const std::string size = cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x03});
    const std::string print = cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    // In each store command, the two bytes after 0x1D 0x28 0x6B give the payload size plus 3, low
    // byte first. For the left payload that is 112 + 3 = 0x73, 0x00; for the right it is 302 + 3 =
    // 305 = 0x31, 0x01.
    const std::string expected = cmd({0x1B, 0x61, 0x01, 0x1D, 0x50, 0x01, 0x01, 0x1D, 0x48, 0x00, 0x1D, 0x77, 0x01,
                                     0x1D, 0x68, 0x28, 0x1D, 0x6B, 0x04}) +
        "11406AB123456781234" + cmd({0x00, 0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x90, 0x01, 0x90, 0x00}) +
        cmd({0x1B, 0x24, 0x2C, 0x00, 0x1D, 0x24, 0x08, 0x00}) + model + size +
        cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31}) + cmd({0x1D, 0x28, 0x6B, 0x73, 0x00, 0x31, 0x50, 0x30}) +
        left + print + cmd({0x1B, 0x24, 0xF0, 0x00, 0x1D, 0x24, 0x08, 0x00}) + model + size +
        cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x32}) + cmd({0x1D, 0x28, 0x6B, 0x31, 0x01, 0x31, 0x50, 0x30}) +
        right + print + cmd({0x0C, 0x1B, 0x53, 0x1B, 0x40});
    // Ties the hand-written 0x73 above to the left payload's actual size.
    ASSERT_EQ(left.size(), 112u);
    EXPECT_TRUE(sameBytes(expected, block));
}

}  // namespace
