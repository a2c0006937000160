#include "counter/SalesRules.h"

namespace {

// "0." alone is what empty digits give; it names no factor and must not price everything at 0.
float readFactor(const String& text)
{
    double parsed;
    if (text.empty() || text.back() == u'.' || !TryStrToFloat(text, parsed))
        return 1.0f;
    return static_cast<float>(parsed);
}

}  // namespace

int64_t discountedPrice(int64_t price, const String& factorText)
{
    return RoundSingle(readFactor(factorText) * static_cast<float>(price));
}

float discountFactor(const String& digits)
{
    return readFactor(u"0." + digits);
}

String discountPreview(const String& digits, const String& discountText, int64_t price)
{
    return digits + discountText + u" = " + IntToStr(discountedPrice(price, u"0." + digits));
}
