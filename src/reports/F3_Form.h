#pragma once
// Today's invoice details.

#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

class TF3_Form : public TForm {
public:
    TF3_Form();

    // Today's invoices, one row each: 0 time, 1 invoice number, 2 business number, 3 carrier or
    // donation code, 4 amount, 5 cashier or site, 6 print state, 7 remark.
    TStringGrid* StringGrid1;

private:
    void createComponents();  // the window's layout
};

extern TF3_Form* F3_Form;
