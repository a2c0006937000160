#pragma once
// Pure rules of the sales counter: prices with a factor, the tax split, text formats.

#include "platform/text/SysUtils.h"

// A factor text ("0.85") applied to a unit price: single precision, halves away from zero.
// A factor text that is no number counts as 1.
int64_t discountedPrice(int64_t price, const String& factorText);
