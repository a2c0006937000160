#pragma once
// The counter's reading of a typed or stored number with a default, as the payment kind of an
// invoice is read: more lenient than the platform's StrToIntDef in front (leading blanks) and in
// its hexadecimal forms, strict behind (nothing may follow).

#include <cstdint>

#include "platform/text/SysUtils.h"

// Optional leading blanks (U+0020 only), an optional "+" or "-", then decimal digits within
// -2147483648..2147483647, or a hexadecimal number introduced by "$", "x", "X", "0x" or "0X" of
// at most eight digits, taken as a 32-bit two's-complement value (negated after "-"). Anything
// else, an empty text or a trailing blank included, gives the default.
int32_t wholeNumberDef(const String& text, int32_t def);
