/*
 * Checks the weighted digit sum of a business number and sorts a carrier or donation code by its
 * length and then its pattern. Neither function keeps any state.
 */
#include "counter/BuyerCodes.h"

#include "platform/text/RegularExpressions.h"

bool checkSN(const String& text)
{
    if (text.empty())
        return true;
    if (!IsWholeMatch(text, u"^\\d{8}$"))
        return false;
    static const int weights[8] = {1, 2, 1, 2, 1, 2, 4, 1};
    int sum = 0;
    int seventh = 0;
    for (int i = 0; i < 8; ++i) {
        const int product = (text[i] - u'0') * weights[i];
        // Each product has at most two digits, since 9 × 4 = 36, so adding tens and units gives
        // its digit sum; for example 9 × 2 = 18 gives 9.
        const int term = product / 10 + product % 10;
        sum += term;
        if (i == 6)
            seventh = term;
    }
    if (sum % 5 == 0)
        return true;
    // A seventh digit 7 gives 28, whose digit sum 10 may also be taken as 1 + 0 = 1.
    return text[6] == u'7' && (sum - seventh + 1) % 5 == 0;
}

CarrierKind classifyCarrier(const String& code)
{
    const size_t length = code.size();
    if (length == 0)
        return CarrierKind::Empty;
    // Length is tested before the pattern, so an eight-character slash code holding a lowercase
    // letter falls through to Unrecognised.
    if (length == 8 && IsWholeMatch(code, u"^/[A-Z0-9\\.\\-\\+]+$"))
        return CarrierKind::MobileBarcode;
    if (length == 16 && IsWholeMatch(code, u"^[A-Z][A-Z][0-9]+$"))
        return CarrierKind::CitizenCertificate;
    if (length >= 3 && length <= 7 && IsWholeMatch(code, u"^[0-9]+$"))
        return CarrierKind::DonationCode;
    return CarrierKind::Unrecognised;
}
