#pragma once

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"

class TInvoiceForm : public TForm {
public:
    TInvoiceForm();

    // The invoice shown; set by whoever opens the dialog, never owned by it.
    TJSONObject* invoiceJson = nullptr;

private:
    void createComponents();  // the window's layout
};

extern TInvoiceForm* InvoiceForm;
