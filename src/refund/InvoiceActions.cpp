// What the invoice dialog's choice does with the current invoice.

#include <memory>

#include "counter/Main.h"
#include "services/JsonHelpers.h"
#include "services/ModalResults.h"

void TMainForm::runInvoiceAction(int action, const std::shared_ptr<TJSONObject>& invoice)
{
    if (!invoice)
        return;
    switch (action) {
    case mrReprint:
        // Its print record then tells the backend that this is a reprint; set once, however
        // often the same invoice is printed again.
        replacePair(invoice.get(), u"RePrint", std::make_unique<TJSONString>(u"true"));
        printInvoice(invoice);
        break;
    case mrChangeToCard: toCredit(invoice.get()); break;
    case mrOk: doRefund(invoice.get()); break;
    default: break;  // mrCancel back, mrClosedByItself: nothing to do
    }
}
