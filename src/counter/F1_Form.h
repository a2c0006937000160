#pragma once
// The cash dialog: shows the invoice number, the buyer field, the count and the amount due, and
// on F1 takes the cash received to show the change. Any key but F1, F2 and Esc confirms.

#include "counter/PaymentDialog.h"

class TF1_Form : public PaymentDialog {
public:
    TF1_Form();

    TButton* btnF1;
    TLabel* labF1;
    TLabel* labCash;
    TLabel* labChange;
    TLabel* lvCash;
    TLabel* lvChange;

    void FormKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void btnF1Click(TObject* Sender);

    void inputCash();

private:
    void createComponents();  // the window's layout
};

extern TF1_Form* F1_Form;
