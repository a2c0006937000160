/*
 * Reads a whole number in one forward pass: blanks, sign, a hexadecimal prefix, then digits up to
 * the end of the text. Any unexpected character returns the default at once.
 */
#include "app/WholeNumbers.h"

namespace {

// Gives 0 to 15 for an ASCII hexadecimal digit of either case, and -1 for any other character.
int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

int32_t wholeNumberDef(const String& text, int32_t def)
{
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size())
        return def;

    if (hex) {
        // Nine or more digits cannot fit 32 bits and are refused, while eight are taken as bits,
        // so "$FFFFFFFF" gives -1.
        if (text.size() - i > 8)
            return def;
        uint32_t value = 0;
        for (; i < text.size(); ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return def;
            value = value << 4 | static_cast<uint32_t>(d);
        }
        // The bits are the value; a negation wraps as the 32-bit integer does.
        return static_cast<int32_t>(negative ? 0u - value : value);
    }

    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return def;
        value = value * 10 + (text[i] - u'0');
        // The bound is one past INT32_MAX so that "-2147483648" passes before negation; checking
        // after each digit keeps long digit runs from overflowing.
        if (value > int64_t{INT32_MAX} + 1)
            return def;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return def;
    return static_cast<int32_t>(value);
}
