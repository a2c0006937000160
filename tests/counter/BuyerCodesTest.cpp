#include <gtest/gtest.h>

#include "counter/BuyerCodes.h"

namespace {

TEST(BuyerCodes, BusinessNumberChecksum)
{
    struct Case {
        const char16_t* text;
        bool accepted;
    } cases[] = {
        {u"", true},                                          // no business number
        {u"00000000", true},                                  // sum 0
        {u"00000005", true},                                  // sum 5
        {u"12345678", false},                                 // sum 42
        {u"00000070", true},                                  // sum 10 without the seventh-digit rule
        {u"00004070", true},                                  // sum 14; 5 with the seventh term counted as 1
        {u"00004080", false},                                 // sum 9, seventh digit not 7
        {u"04595257", true},                                  // sum 40
        {u"04595253", false},                                 // sum 36
        {u"0000000", false},                                  // seven digits
        {u"000000000", false},                                // nine digits
        {u"0000000A", false},  {u"０００００００５", false},  // full-width digits
        {u"0000 005", false},  {u"00000005\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkSN(c.text), c.accepted) << UTF8Encode(c.text);
}

TEST(BuyerCodes, CarrierClassification)
{
    struct Case {
        const char16_t* code;
        CarrierKind kind;
    } cases[] = {
        {u"", CarrierKind::Empty},
        {u"/ABC+123", CarrierKind::MobileBarcode},
        {u"/A.B-C+9", CarrierKind::MobileBarcode},
        {u"/abc1234", CarrierKind::Unrecognised},   // small letters
        {u"/ABC+1234", CarrierKind::Unrecognised},  // nine characters
        {u"/ABC+12", CarrierKind::Unrecognised},    // seven characters: no donation code either
        {u"12345678", CarrierKind::Unrecognised},   // eight digits without the slash
        {u"AB12345678901234", CarrierKind::CitizenCertificate},
        {u"ab12345678901234", CarrierKind::Unrecognised},
        {u"A123456789012345", CarrierKind::Unrecognised},
        {u"AB1234567890123", CarrierKind::Unrecognised},  // fifteen characters
        {u"168", CarrierKind::DonationCode},
        {u"1234567", CarrierKind::DonationCode},
        {u"12", CarrierKind::Unrecognised},
        {u"12a", CarrierKind::Unrecognised},
        {u"１６８", CarrierKind::Unrecognised},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyCarrier(c.code), c.kind) << UTF8Encode(c.code);
}

}  // namespace
