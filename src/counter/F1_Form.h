#pragma once
// The cash dialog: shows the invoice number, the buyer field, the count and the amount due, and
// on F1 takes the cash received to show the change. Any key but F1, F2 and Esc confirms.

#include "platform/ui/Forms.h"

class TF1_Form : public TForm {
public:
    TF1_Form();

    TScaledLayout* ScaledLayout1;
    TLayout* Layout1;
    TButton* btnOK;
    TButton* btnCancel;
    TButton* btnF1;
    TButton* btnF2;
    TLabel* labOK;
    TLabel* labCancel;
    TLabel* labF1;
    TLabel* labF2;
    TLabel* labInvNo;
    TLabel* labSN_Carrier;
    TLabel* labCount;
    TLabel* labAR;
    TLabel* labCash;
    TLabel* labChange;
    TLabel* lvCash;
    TLabel* lvChange;
    TLabel* lvAR;
    TLabel* lvCount;
    TLabel* lvSN_Carrier;
    TLabel* lvInvNo;
    TLabel* labTitle;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void btnF1Click(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);

    void inputCash();

private:
    void createComponents();  // the window's layout
};

extern TF1_Form* F1_Form;
