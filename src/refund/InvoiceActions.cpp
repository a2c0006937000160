// What the invoice dialog's choice does with the current invoice.

#include <memory>

#include "counter/Main.h"
#include "services/JsonHelpers.h"

void TMainForm::runInvoiceAction(int action, const std::shared_ptr<TJSONObject>& invoice)
{
    if (!invoice)
        return;
    switch (action) {
    case 4:
        // Its print record then tells the backend that this is a reprint; set once, however
        // often the same invoice is printed again.
        replacePair(invoice.get(), u"RePrint", std::make_unique<TJSONString>(u"true"));
        printInvoice(invoice);
        break;
    case 3: toCredit(invoice.get()); break;
    case 1: doRefund(invoice.get()); break;
    default: break;  // 2 back, 8 closed by the dialog itself: nothing to do
    }
}
