#pragma once
// The machine-readable block of the e-invoice proof copy: the Code 39 barcode and the two QR
// codes printed side by side in page mode.

#include <cstdint>
#include <string>

#include "platform/text/SysUtils.h"

// The two-month e-invoice period that holds the invoice's date.
struct InvoicePeriod {
    int rocYear = 0;  // calendar year - 1911
    int oddMonth = 0;
    int evenMonth = 0;
};

// From a `datetime` "yyyy-mm-dd hh:nn:ss". Any other text, or a year outside the three-digit ROC
// years (1912 to 2910), raises Exception: a proof copy with a made-up period would be a false
// document.
InvoicePeriod invoicePeriod(const String& datetime);

struct ProofCodeInput {
    String invNo;     // `InvNo`
    String rnd;       // `RND`
    String datetime;  // `datetime`, already checked by invoicePeriod
    InvoicePeriod period;
    int64_t price = 0;  // `Price`
    int64_t total = 0;  // `Total`
    String buyer;       // normalised buyer number, "00000000" when there is none
    String seller;      // `mySN`
    int itemCount = 0;  // elements of `items`
    String qrItemText;  // first two items as name:count:price, joined by ":"
};

// Code 39 content: ROC year (3 digits), even month (2 digits), invoice number, random code.
String proofBarcode(const String& invNo, const String& rnd, const InvoicePeriod& period);

// One item as the QR item text holds it.
String qrItemEntry(const String& name, const String& count, const String& price);

// The left QR code's text. The sales amount and the total are eight lower-case hexadecimal digits
// (520 gives 00000208), as the e-invoice layout wants them.
String leftQrPayload(const ProofCodeInput& input);

// "**", the item text, and zero-width spaces that fill the text up to 66 bytes of UTF-8.
String rightQrPayload(const String& qrItemText);

// The block's printer bytes, from centring the barcode to the printer initialisation after the
// QR page. Raises Exception when the verification field cannot be made.
std::string proofCodeBlock(const ProofCodeInput& input);
