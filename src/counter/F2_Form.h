#pragma once
// The card dialog: shows the invoice number, the buyer field, the count and the amount due, and
// takes the last four digits of the payment card, which it hands back in `lvCardNo`.

#include "counter/PaymentDialog.h"

class TF2_Form : public PaymentDialog {
public:
    TF2_Form();

    TLabel* lvCardNo;

    void FormKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void btnOKClick(TObject* Sender);

    void inputCardNo();

private:
    void createComponents();  // the window's layout
};

extern TF2_Form* F2_Form;

// Asks in the entry dialog for the last four digits of the payment card, again and again until
// they are exactly four ASCII digits; false when the cashier cancels.
bool askCardDigits(String& digits);
