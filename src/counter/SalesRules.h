#pragma once
// Pure rules of the sales counter: prices with a factor, the tax split, text formats.

#include <functional>
#include <vector>

#include "platform/json/JSON.h"
#include "platform/text/SysUtils.h"

// A factor text ("0.85") applied to a unit price: single precision, halves away from zero.
// A factor text that is no number, or no number from 0 to 1, counts as 1.
int64_t discountedPrice(int64_t price, const String& factorText);

// The factor of the tea discount digits ("85" gives 0.85, "9" 0.9): "0." followed by the digits,
// read as a number; 1 when that is no number from 0 to 1, an empty text of digits included.
float discountFactor(const String& digits);

// The preview of a discounted unit price, such as "85折 = 425": the digits, the text of the
// discount label, " = " and the unit price at the factor of the digits.
String discountPreview(const String& digits, const String& discountText, int64_t price);

// The split of a total into the amount without tax and the tax, for an invoice to a business
// buyer: the total divided by 1.05 taken in single precision (as the tax office's own
// calculators do), then rounded with halves away from zero. An invoice without a buyer number
// carries no tax.
struct TaxSplit {
    int64_t tax = 0;
    int64_t price = 0;
};
TaxSplit splitTax(int64_t total, bool businessBuyer);

// The random code printed on an invoice: four digits from "0001" to "9999". `draw` gives a
// number from 0 to 9999; a 0 is drawn again, since "0000" marks an invoice without a code.
String randomCode(const std::function<int()>& draw);
// The same from the program's pseudo-random numbers, seeded when the sales window is made.
String randomCode();

// The columns of the two order grids, in the order the sales window shows them; the first six
// hold the menu's members of a kind, the factor is the tea discount applied to the row.
enum OrderColumn : int {
    orderName,
    orderUnitPrice,
    orderCount,
    orderAmount,
    orderCategory,
    orderKindId,
    orderFactor,
    orderColumnCount
};

// An order grid row as the invoice reads it: its name, unit price, count, kind id and factor.
struct OrderRow {
    String name;
    String unitPrice;
    String count;
    String kindId;
    String factor;
};

// What a sale from the order grids puts into its invoice.
struct SaleInvoice {
    String invNo;  // the number drawn before the sale, or kFreeInvNo for a total of 0
    String sn, carrier, donation;
    int credit = 0;  // 0 cash, 1 card, 2 remittance
    String cardNo;
    int64_t total = 0;
    String uid, site;
    String rnd;
    std::vector<OrderRow> rows;  // the first grid's rows, then the second's
};

// Appends the members of a sale's invoice in their fixed order, InvNo to items. A row's count
// and unit price must be whole numbers: EConvertError otherwise, with the members appended so
// far left in place. Rows whose count is 0 are left out.
void appendSaleInvoice(TJSONObject& invoice, const SaleInvoice& sale);

// One invoice of a batch preset.
struct BatchInvoice {
    int64_t repeat = 0;  // invoices of the batch still to come, this one included
    String kindId;
    String invNo;
    String kindName;
    int64_t price = 0;
    int itemCount = 1;
    String uid, site;
    String rnd;
};
void appendBatchInvoice(TJSONObject& invoice, const BatchInvoice& batch);

// A kind of the menu as a batch invoice needs it.
struct MenuKind {
    String name;  // empty: no kind of that id (with a name) on the menu
    int64_t price = 0;
};
// Looks a kind id up in the menu, page by page: the first kind of that id in a page decides for
// the page, and the search ends at a page whose kind has a name. Raises Exception for a menu
// entry of an unexpected JSON kind (a page or kind that is no object, a `data` that is no list).
MenuKind findMenuKind(const TJSONValue* menu, const String& kindId);

// The batch presets of F8 and F11, chosen by the key's caption as the login reply set it.
enum class PresetKey { F8, F11 };
struct BatchPreset {
    const char16_t* f8Caption;
    const char16_t* f11Caption;
    const char16_t* question;
    const char16_t* kindId;
    int invoices;
};
// The preset whose caption of that key equals the caption, or nullptr.
const BatchPreset* findBatchPreset(const String& caption, PresetKey key);

// The charity kind: one free invoice for two persons.
inline const String kCharityKind = u"F04";
