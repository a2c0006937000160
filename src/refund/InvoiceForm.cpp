#include "refund/InvoiceForm.h"

TInvoiceForm* InvoiceForm = nullptr;

TInvoiceForm::TInvoiceForm()
{
    createComponents();
}
