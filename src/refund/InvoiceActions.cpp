// What the invoice dialog's choice does with the current invoice.

#include <memory>

#include "counter/Main.h"
#include "services/DM.h"
#include "services/JsonHelpers.h"

void TMainForm::runInvoiceAction(int action)
{
    TJSONObject* invoice = RESTDataModule->invoiceData.get();
    if (!invoice)
        return;
    switch (action) {
    case 4:
        // Its print record then tells the backend that this is a reprint; set once, however
        // often the same invoice is printed again.
        replacePair(invoice, u"RePrint", std::make_unique<TJSONString>(u"true"));
        printInvoice(invoice);
        break;
    case 3: toCredit(invoice); break;
    case 1: doRefund(invoice); break;
    default: break;  // 2 back, 8 closed by the dialog itself: nothing to do
    }
}
