#pragma once
// Pure rules of the sales counter: prices with a factor, the tax split, text formats.

#include "platform/text/SysUtils.h"

// A factor text ("0.85") applied to a unit price: single precision, halves away from zero.
// A factor text that is no number counts as 1.
int64_t discountedPrice(int64_t price, const String& factorText);

// The factor of the tea discount digits ("85" gives 0.85, "9" 0.9): "0." followed by the digits,
// read as a number; 1 when that is no number, an empty text of digits included.
float discountFactor(const String& digits);

// The preview of a discounted unit price, such as "85折 = 425": the digits, the text of the
// discount label, " = " and the unit price at the factor of the digits.
String discountPreview(const String& digits, const String& discountText, int64_t price);
