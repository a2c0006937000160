#pragma once
// Sales amount statistics: the backend's table of twelve columns, with its own two header rows,
// painted cell by cell; the window sizes itself to the table.

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

class TF6_Form : public TForm {
public:
    TF6_Form();

    TStringGrid* StringGrid1;
    TLabel* labTitle;
    TScaledLayout* ScaledLayout1;
    TButton* btnOK;
    TLabel* labOK;
    TAniIndicator* AniIndicator1;
    TLayout* Layout1;
    TRadioButton* rbSingleUser;
    TRadioButton* rbSingleSite;

    // Sets caption and title for the chosen view, hides the grid and requests the table.
    void getF6();
    // Lays the table out in the grid and sizes the window to it.
    void showF6(const TJSONArray* data);

    void FormCreate(TObject* Sender);
    void StringGrid1DrawColumnCell(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds,
                                   int Row, const String& Value);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // A table taller than the screen scrolls by the keys as well as by the mouse wheel, so that a
    // cashier at the keyboard reaches its total row.
    void FormKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void rbSingleUserChange(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);

private:
    void createComponents();  // the window's layout
    void setBusy(bool busy);
    // Only the reply of the latest request is laid out, and only while the window is shown; a late
    // failure box would land over the sales window or, after a logout, over the login dialog.
    unsigned latestRequest = 0;
};

extern TF6_Form* F6_Form;
