#include "counter/SalesRules.h"

int64_t discountedPrice(int64_t price, const String& factorText)
{
    double parsed;
    const float factor = TryStrToFloat(factorText, parsed) ? static_cast<float>(parsed) : 1.0f;
    return RoundSingle(factor * static_cast<float>(price));
}
