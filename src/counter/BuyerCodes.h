#pragma once
// Pure rules of the buyer fields: the business-number checksum and the classification of a
// carrier or donation code.

#include "platform/text/SysUtils.h"

// True for the empty text (no business number) and for eight ASCII digits whose weighted
// checksum passes, the seventh-digit exception included.
bool checkSN(const String& text);

enum class CarrierKind {
    Empty,               // clears carrier and donation code
    MobileBarcode,       // 8 characters: a slash, then capital letters, digits, ".", "-", "+"
    CitizenCertificate,  // 16 characters: two capital letters, then digits
    DonationCode,        // 3 to 7 digits
    Unrecognised,
};

// Tests go by length first and then by pattern, in the order of the enumeration; a code of the
// right length that fails its pattern falls through to the later tests.
CarrierKind classifyCarrier(const String& code);
