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

}  // namespace
