// What the invoice dialog's choice does with the current invoice.

#include <memory>

#include "counter/Main.h"
#include "services/DM.h"
#include "services/JsonHelpers.h"
#include "services/ModalResults.h"

void TMainForm::runInvoiceAction(int action)
{
    TJSONObject* invoice = RESTDataModule->invoiceData.get();
    if (!invoice)
        return;
    switch (action) {
    case mrReprint:
        // Its print record then tells the backend that this is a reprint; set once, however
        // often the same invoice is printed again.
        replacePair(invoice, u"RePrint", std::make_unique<TJSONString>(u"true"));
        printInvoice(invoice);
        break;
    case mrChangeToCard: toCredit(invoice); break;
    case mrOk: doRefund(invoice); break;
    default: break;  // mrCancel back, mrClosedByItself: nothing to do
    }
}
