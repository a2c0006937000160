#pragma once

#include "platform/ui/Forms.h"

class TInvoiceForm : public TForm {
public:
    TInvoiceForm();

private:
    void createComponents();  // the window's layout
};

extern TInvoiceForm* InvoiceForm;
