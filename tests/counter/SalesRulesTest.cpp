#include <gtest/gtest.h>

#include "counter/SalesRules.h"

namespace {

TEST(SalesRules, DiscountPreview)
{
    struct Case {
        const char16_t* digits;
        int64_t price;
        const char16_t* preview;
    } cases[] = {
        {u"85", 500, u"85折 = 425"},   {u"5", 45, u"5折 = 23"},  // 22.5 away from zero
        {u"85", 30, u"85折 = 26"},     {u"85", 45, u"85折 = 38"},
        {u"", 500, u"折 = 500"},  // empty digits: factor 1, not 0
        {u"abc", 500, u"abc折 = 500"}, {u"085", 1000, u"085折 = 85"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discountPreview(c.digits, u"折", c.price), c.preview) << UTF8Encode(c.digits) << " " << c.price;
}

TEST(SalesRules, DiscountFactorOfTheDigits)
{
    EXPECT_FLOAT_EQ(discountFactor(u"85"), 0.85f);
    EXPECT_FLOAT_EQ(discountFactor(u"9"), 0.9f);
    EXPECT_FLOAT_EQ(discountFactor(u"90"), 0.9f);
    EXPECT_FLOAT_EQ(discountFactor(u"085"), 0.085f);
    EXPECT_EQ(discountFactor(u""), 1.0f);
    EXPECT_EQ(discountFactor(u"8 5"), 1.0f);
    EXPECT_EQ(discountedPrice(500, u"0."), 500);  // what empty digits give in the order grid
}

// Digits whose factor is no number from 0 to 1 leave the price as it is, like any other text
// that is no factor; within that range the exponent form is a factor like any other.
TEST(SalesRules, AFactorOutsideZeroToOneCountsAsNoNumber)
{
    struct Case {
        const char16_t* digits;
        float factor;
        int64_t price;  // of 500
    } cases[] = {
        {u"5e40", 1.0f, 500},  // infinity in single precision
        {u"9e9", 1.0f, 500},   // 900,000,000
        {u"5e1", 1.0f, 500},   // 5
        {u"1e1", 1.0f, 500},   // 1: the whole price, as no factor
        {u"5e-1", 0.05f, 25},  // 0.05
        {u"0", 0.0f, 0},       // 0.0: the lower end belongs to the range
        {u"99", 0.99f, 495},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(discountFactor(c.digits), c.factor) << UTF8Encode(c.digits);
        EXPECT_EQ(discountedPrice(500, String(u"0.") + c.digits), c.price) << UTF8Encode(c.digits);
    }
}

}  // namespace
