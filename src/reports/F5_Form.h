#pragma once
// Sales invoice statistics: cash sales, card sales, cash refunds and card refunds of the cashier
// or of the site, each with its subtotal, and the cash and card totals; a row opens its invoice.

#include <array>

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

class TF5_Form : public TForm {
public:
    TF5_Form();

    TScaledLayout* ScaledLayout1;
    TAniIndicator* AniIndicator1;
    TLabel* labTitle;
    TLayout* Layout1;
    TButton* btnESC;
    TLabel* labESC;
    TRadioButton* rbSingleUser;
    TRadioButton* rbSingleSite;
    TStringGrid *StringGrid1, *StringGrid2, *StringGrid3, *StringGrid4;
    TStringColumn *StringColumn1, *StringColumn2, *StringColumn3, *StringColumn4, *StringColumn5, *StringColumn6,
        *StringColumn7, *StringColumn8, *StringColumn9, *StringColumn10, *StringColumn11, *StringColumn12;
    TLabel *labCashSale, *labCreditSale, *labCashBack, *labCreditBack;
    TLabel *labSum1, *labSum2, *labSum3, *labSum4, *labCashTot, *labCreditTot;
    TLabel *lvSum1, *lvSum2, *lvSum3, *lvSum4, *lvCashTot, *lvCreditTot;

    // Requests the statistics afresh and fills the window from the reply.
    void getF5();
    // Fills the four lists, their subtotals and the totals, then sizes and places the window.
    void showF5(const TJSONArray* data);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void rbSiteChange(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);
    void StringGridSelChanged(TObject* Sender);
    void StringGridCellDblClick(TStringColumn* Column, int Row);
    void StringGridKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);

private:
    void createComponents();  // the window's layout
    void setBusy(bool busy);
    void openInvoice(TStringGrid* grid, int row);
    std::array<TStringGrid*, 4> grids() const { return {StringGrid1, StringGrid2, StringGrid3, StringGrid4}; }
    // Only the reply of the latest request is filled, and only while the window is shown.
    unsigned latestRequest = 0;
};

extern TF5_Form* F5_Form;
