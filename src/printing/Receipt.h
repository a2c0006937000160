#pragma once
// The receipt: one printer byte stream of ESC/POS commands and code page 950 text holding the
// e-invoice proof copy (when the invoice gets one) and the admission check stub.

#include <cstdint>
#include <string>

#include "platform/json/JSON.h"
#include "platform/text/SysUtils.h"

// What the receipt takes from `config`.
struct ReceiptConfig {
    bool debug = false;   // `debug`: files instead of the printer
    int64_t port = 0;     // `myPort`
    String logo;          // `myLogo`: printed as text; empty prints the printer's stored image
    String sellerNumber;  // `mySN`
    String title;         // `myTitle`: heading of the check stub
};

ReceiptConfig readReceiptConfig(const TJSONObject* config);

// The invoice number of a free pass, which has no number of its own: the backend, the receipt
// and the print record tell a free pass by it.
inline const String kFreeInvNo = u"free";

// The proof copy is printed for an invoice with a number (kFreeInvNo has none) that goes neither
// to a carrier nor to a donation.
bool needsProofCopy(const TJSONObject* invoice);

// One line of the check stub's item block, from an item's `tname`, `count` and `price` texts.
String receiptItemLine(const String& name, const String& countText, const String& priceText);

// The last day on which the goods may be exchanged: today + 7, + 6, ... + 2 days, the first of
// them still in this month; tomorrow when none is.
TDateTime exchangeDeadline(const TDateTime& today);

// The most a composed receipt may hold. A real receipt is a few kilobytes; anything near this
// would keep the printer line (and the counter, which waits for it) busy for minutes.
constexpr size_t kMaxReceiptBytes = 64 * 1024;

// The stream as composed, without the final cut. `today` dates the exchange-deadline sentence.
// Raises Exception when the receipt cannot be made as it must be: a `datetime` that is not
// "yyyy-mm-dd hh:nn:ss" on an invoice with a proof copy, a failed verification field, or more
// than kMaxReceiptBytes of bytes.
std::string composeReceipt(const TJSONObject* invoice, const ReceiptConfig& config, const TDateTime& today);

// Debug mode: "print.json" (UTF-8 with BOM, compact, non-ASCII as it is) and "output.bin" (the
// stream) in `folder`, the current working folder when empty. Raises Exception naming the file
// that could not be written.
void writeDebugFiles(const TJSONObject* invoice, const std::string& stream, const std::string& folder = {});

// Composes the receipt and prints it: in debug mode the two files (result 0), otherwise the
// stream and its cut to port "COM" + `myPort` (result of sendToPrinter). Raises Exception when
// composing or writing the files fails; nothing has reached the printer then.
int printReceipt(const TJSONObject* invoice, const TJSONObject* config, const std::string& programFolder = {});
