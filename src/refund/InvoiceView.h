#pragma once
// What the invoice dialog shows and offers for one invoice document, decided from the document
// alone: the mode (view, refund, random-code mismatch), the offered actions, the texts of every
// field and the item rows. The dialog only writes this into its controls.

#include <vector>

#include "platform/json/JSON.h"

enum class InvoiceMode {
    none,      // no invoice document: nothing is shown or offered
    view,      // looked up without a random code, or just printed
    refund,    // looked up with the invoice's own random code
    mismatch,  // looked up with another random code
};

struct InvoiceItemRow {
    bool written = false;  // an element that is no object leaves its row empty
    String name, price, count;
    String amount;  // price times count; empty when either is no whole number
};

struct InvoiceView {
    InvoiceMode mode = InvoiceMode::none;
    String caption = u"發票明細";
    // What the dialog offers: the refund (Enter, 確定退票), the reprint (P, 重印) and the change to
    // card payment (Q, 改刷卡).
    bool offerRefund = false;
    bool offerReprint = false;
    bool offerCardChange = false;
    String invNo;
    String buyerCaption = u"統一編號:";
    String buyer;
    String dateTime;
    String siteUser;
    String rnd;
    String total;
    String paymentKind;
    bool refunded = false;
    String refundDetail;
    std::vector<InvoiceItemRow> items;
};

InvoiceView describeInvoice(const TJSONValue* invoice);

// The amount of an item row: the decimal text of price times count, empty when either text is
// no whole number.
String itemAmount(const String& price, const String& count);
