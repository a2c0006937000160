#pragma once
// The sales window: the cashier's working window with the two order grids and the commands.

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

class TMainForm : public TForm {
public:
    TMainForm();

    TScaledLayout* ScaledLayout1;
    TRectangle* RectBottom;
    TTimer* Clock;
    TStringGrid* StringGrid1;
    TStringGrid* StringGrid2;
    TStringColumn *StringColumn11, *StringColumn12, *StringColumn13, *StringColumn14, *StringColumn15,
        *StringColumn16, *StringColumn17;
    TStringColumn *StringColumn21, *StringColumn22, *StringColumn23, *StringColumn24, *StringColumn25,
        *StringColumn26, *StringColumn27;
    TButton *btnF1, *btnF2, *btnF3, *btnF4, *btnF5, *btnF6, *btnF7, *btnF8, *btnF9, *btnF10, *btnF11, *btnF12;
    TButton* btnTAB;
    TButton* btnESC;
    TButton* btnCutPaper;
    TLabel* labUID;
    TLabel* labSite;
    TLabel* labSiteName;
    TLabel* labDateTime;
    TLabel* labIP;
    TLabel* labTitle;
    TLabel* labInvNo;
    TLabel* labSN;
    TLabel* labDonation;
    TLabel* labTotalCount;
    TLabel* labTotalAmount;
    TLabel* labCarrier;
    TLabel* labTextCount;
    TLabel* labTextAmount;
    TEdit* edtInvNo;
    TEdit* edtSN;
    TEdit* edtCarrier;
    TEdit* edtDonation;
    TEdit* edtTotal;
    TLabel* labUName;
    TAniIndicator* AniIndicator1;
    TRectangle* MainRect;
    TEdit* edtCount;
    TLayout* layoutDisc;
    TRectangle* rectDisc;
    TLabel* lvDisc;
    TLabel* labDisc;

    // Window events.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void ClockTimer(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);
    void StringGridKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void StringGridSelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
    void StringGridSelChanged(TObject* Sender);
    void StringGridDrawColumnHeader(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds);
    void StringGridDrawColumnCell(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds,
                                  int Row, const String& Value);
    void StringGridCellDblClick(TStringColumn* Column, int Row);

    // After-login set-up, logout and the information box.
    void setUser();
    void doF9();
    void showInfo(const String& text);

    // The focus rule: the grid holding the selection gets the keyboard focus.
    void focusSelectedGrid();

    // Commands of the sales counter.
    void doF4();
    void getMenu();
    void showMenu();
    void doF12();
    void doF10();
    void doF11();
    void rectDiscClick(TObject* Sender);
    void calcTotal();
    void getInvNo(const String& tid, int count);

    // Count and price entry, buyer number, carrier and donation code.
    void doEnter();
    void doTAB();
    void doF7();
    void checkCarrier(const String& code);


    String currentInvNo;

private:
    void createComponents();  // the window's layout
    void bindCommands();
    void showReport(TForm* report);
    void switchGrid();
    void fillGridRows(TStringGrid* grid, const TJSONArray* kinds, const String& def, bool clearFactor);
};

extern TMainForm* MainForm;
