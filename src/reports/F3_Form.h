#pragma once
// Today's invoice details: the invoices of the cashier or of the site, two search filters, the
// total of the amounts shown; a row opens its invoice.

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

class TF3_Form : public TForm {
public:
    TF3_Form();

    TScaledLayout* ScaledLayout1;
    TLabel* labTitle;
    TButton* btnOK;
    TLabel* labOK;
    // Today's invoices, one row each: 0 time, 1 invoice number, 2 business number, 3 carrier or
    // donation code, 4 amount, 5 cashier or site, 6 print state, 7 remark. While the window is
    // visible the print record and the change to card payment write into the selected row.
    TStringGrid* StringGrid1;
    TStringColumn *StringColumn1, *StringColumn2, *StringColumn3, *StringColumn4, *StringColumn5, *StringColumn6,
        *StringColumn7, *StringColumn8;
    TEdit* Edit1;
    TButton* EditButton1;
    TLabel* Label1;
    TEdit* Edit2;
    TButton* EditButton2;
    TLabel* Label2;
    TButton* btnBack;
    TButton* btnCrt;
    TAniIndicator* AniIndicator1;
    TLabel* labTotal;
    TLabel* lvTotal;
    TRadioButton* rbSingleUser;
    TRadioButton* rbSingleSite;

    // Sets title, caption and the column-5 header for the chosen view and requests the report.
    void getF3();
    // Shows the rows of the reply that the filters keep, their total, and sizes and centres the
    // window over the sales window.
    void showF3(const TJSONArray* data, const String& firstFilter, const String& secondFilter);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void StringGridKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void StringGrid1CellDblClick(TStringColumn* Column, int Row);
    void StringGrid1SelChanged(TObject* Sender);
    void EditButton1Click(TObject* Sender);
    void EditButton2Click(TObject* Sender);
    void Edit1KeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void Edit2KeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void btnBackClick(TObject* Sender);
    void btnCrtClick(TObject* Sender);
    void rbSingleUserChange(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);

private:
    void createComponents();  // the window's layout
    void setBusy(bool busy);
    // Refills from the stored reply; nothing while no reply array is stored.
    void refill(const String& firstFilter, const String& secondFilter);
    void moveSelection(uint16_t key);
    // Only the reply of the latest request is shown, and only while the window is: a reply or a
    // failure that comes after the window closed would land over whatever the cashier does next.
    unsigned latestRequest = 0;
};

extern TF3_Form* F3_Form;
