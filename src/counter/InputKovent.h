#pragma once
// The count entry for one row of the order grids: the count with plus and minus, the unit price
// (unlocked by a double-click at one site only) and the preview of the discounted price.

#include "platform/ui/Forms.h"

class TInputKovent : public TForm {
public:
    TInputKovent();

    TButton* btnOK;
    TEdit* edtCount;
    TLabel* labTitle;
    TScaledLayout* ScaledLayout1;
    TButton* btnCancel;
    TLabel* labOK;
    TLabel* labCancel;
    TEdit* edtPrice;
    TLabel* labDollar;
    TLabel* labHint;
    TLayout* Layout1;
    TLayout* Layout2;
    TButton* Button1;
    TButton* Button2;
    TLabel* lvPrice;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Layout1DblClick(TObject* Sender);
    void edtCountTyping(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void edtPriceTyping(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);

private:
    void createComponents();  // the window's layout
    void layoutPriceRow();
};

extern TInputKovent* InputKovent;
