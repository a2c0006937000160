#pragma once
// The card dialog: shows the invoice number, the buyer field, the count and the amount due, and
// takes the last four digits of the payment card, which it hands back in `lvCardNo`.

#include "platform/ui/Forms.h"

class TF2_Form : public TForm {
public:
    TF2_Form();

    TScaledLayout* ScaledLayout1;
    TLayout* Layout1;
    TButton* btnOK;
    TButton* btnCancel;
    TButton* btnF2;
    TLabel* labOK;
    TLabel* labCancel;
    TLabel* labF2;
    TLabel* labInvNo;
    TLabel* labSN_Carrier;
    TLabel* labCount;
    TLabel* labAR;
    TLabel* lvAR;
    TLabel* lvCount;
    TLabel* lvSN_Carrier;
    TLabel* lvInvNo;
    TLabel* labTitle;
    TLabel* lvCardNo;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void btnOKClick(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);

    void inputCardNo();

private:
    void createComponents();  // the window's layout
};

extern TF2_Form* F2_Form;
