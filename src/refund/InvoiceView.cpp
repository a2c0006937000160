/*
 * Turns an invoice JSON document into the InvoiceView that the dialog writes into its controls.
 * describeInvoice reads the header fields, chooses the buyer line and the mode, and decides which
 * actions to offer. It then passes the items array to itemRows, which uses itemAmount for each
 * row. Missing fields take the defaults given to GetValueStr, and no control is touched here.
 */
#include "refund/InvoiceView.h"

#include "services/JsonHelpers.h"
#include "services/WholeNumbers.h"

namespace {

String paymentKindOf(int32_t credit, const String& cardNo)
{
    switch (credit) {
    case 0: return u"現金";
    // Only a card payment names its last four digits; describeInvoice passes an empty card number
    // for every other kind.
    case 1: return u"刷卡(後4碼:" + cardNo + u")";
    case 2: return u"匯款";
    default: return u"";
    }
}

std::vector<InvoiceItemRow> itemRows(const TJSONValue* items)
{
    std::vector<InvoiceItemRow> rows;
    const TJSONArray* array = items ? items->AsArray() : nullptr;
    if (!array)
        return rows;
    // The vector is sized to the array length, so grid row i always belongs to element i, even
    // when that element is skipped below.
    rows.resize(static_cast<size_t>(array->Count()));
    for (int i = 0; i < array->Count(); ++i) {
        const TJSONValue* item = array->Items(i);
        if (!item->AsObject())
            continue;
        InvoiceItemRow& row = rows[static_cast<size_t>(i)];
        row.written = true;
        row.name = GetValueStr(item, u"tname", u"ERR");
        row.price = GetValueStr(item, u"price", u"0");
        row.count = GetValueStr(item, u"count", u"0");
        // For price "120" and count "3" the amount is "360"; a non-numeric text on either side
        // leaves it empty.
        row.amount = itemAmount(row.price, row.count);
    }
    return rows;
}

}  // namespace

String itemAmount(const String& price, const String& count)
{
    int64_t p = 0, c = 0;
    if (!TryStrToInt(price, p) || !TryStrToInt(count, c))
        return u"";
    return IntToStr(p * c);  // two 32-bit values: the product fits
}

InvoiceView describeInvoice(const TJSONValue* invoice)
{
    InvoiceView v;
    if (!invoice || !invoice->AsObject())
        return v;

    const String rnd = GetValueStr(invoice, u"RND", u"");
    const String backRnd = GetValueStr(invoice, u"back_rnd", u"");
    v.invNo = GetValueStr(invoice, u"InvNo", u"");
    // One buyer field: the business number before the carrier before the donation code.
    const String sn = GetValueStr(invoice, u"SN", u"");
    const String carrier = GetValueStr(invoice, u"Carrier", u"");
    const String donation = GetValueStr(invoice, u"Donation", u"");
    if (!sn.empty()) {
        v.buyer = sn;
    } else if (!carrier.empty()) {
        v.buyerCaption = u"載具條碼:";
        v.buyer = carrier;
    } else if (!donation.empty()) {
        v.buyerCaption = u"愛心捐贈:";
        v.buyer = donation;
    }
    v.dateTime = GetValueStr(invoice, u"datetime", u"0000-00-00 00:00:00");
    v.siteUser = GetValueStr(invoice, u"Site", u"") + u" " + GetValueStr(invoice, u"UID", u"");
    v.rnd = rnd;
    v.total = GetValueStr(invoice, u"Total", u"0");
    const int32_t credit = wholeNumberDef(GetValueStr(invoice, u"Credit", u"0"), 0);

    // A matching back_rnd gives refund mode. A differing one returns before the payment kind,
    // refund details and items are set, so only header texts are filled.
    if (!backRnd.empty() && backRnd != rnd) {
        // Nothing of the invoice is shown to someone who holds another receipt's code.
        v.mode = InvoiceMode::mismatch;
        return v;
    }
    if (!backRnd.empty()) {
        v.mode = InvoiceMode::refund;
        v.caption = u"退票作業";
        v.offerRefund = true;
    } else {
        v.mode = InvoiceMode::view;
        if (!jsonBool(invoice, u"printed", false)) {
            v.caption = u"發票列印沒有成功，可以按【重印】鈕，再印一次!";
            v.offerReprint = true;
        }
        // Only a cash or remittance sale can become a card sale; an unknown payment kind cannot.
        v.offerCardChange = credit == 0 || credit == 2;
    }
    v.paymentKind = paymentKindOf(credit, credit == 1 ? GetValueStr(invoice, u"CardNo", u"") : String());

    // A refunded invoice offers nothing, whatever mode was chosen above, and shows when, where and
    // by whom it was refunded.
    if (jsonBool(invoice, u"isback", false)) {
        v.refunded = true;
        v.refundDetail = GetValueStr(invoice, u"bk_datetime", u"") + u" " + GetValueStr(invoice, u"bk_Site", u"") +
            u" " + GetValueStr(invoice, u"bk_UID", u"");
        v.offerRefund = v.offerReprint = v.offerCardChange = false;
    }
    v.items = itemRows(invoice->AsObject()->GetValue(u"items"));
    return v;
}
