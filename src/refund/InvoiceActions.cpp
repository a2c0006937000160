// What the invoice dialog's choice does with the current invoice.

#include "app/DM.h"
#include "app/JsonHelpers.h"
#include "counter/Main.h"

void TMainForm::runInvoiceAction(int action)
{
    TJSONObject* invoice = RESTDataModule->invoiceData.get();
    if (!invoice)
        return;
    if (action == 4) {
        // Appended even when the invoice has one; its print record then tells the backend that
        // this is a reprint.
        addPairStr(invoice, u"RePrint", u"true");
        printInvoice(invoice);
    }
}
