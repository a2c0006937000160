#include "refund/InvoiceForm.h"

void TInvoiceForm::createComponents()
{
    Name = u"InvoiceForm";
    SetClientSize(600, 500);
}
