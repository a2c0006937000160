#pragma once
// The sales window: the cashier's working window with the two order grids and the commands.
//
// Its operations are split by the subsystem they belong to; each folder defines its own group and
// includes only what lies below it:
//   counter/   window events, keys and command bindings, the information box, menu and grids,
//              counts and totals, buyer number, carrier and donation code, payment dialogs,
//              invoice numbers, issue and save, batch presets, print record (Main, Keys, Menu,
//              Totals, CountEntry, BuyerFields, InvoiceIssue, InvoiceSave, BatchPresets, ...)
//   printing/  printing an invoice and the paper cut (PrintInvoice)
//   refund/    refund entry, invoice lookup and the invoice dialog's actions (RefundEntry,
//              InvoiceActions, Refund, CardChange)
//   forms/     the window's layout (createComponents)
//   app/       the after-login set-up and the logout flow that doF9 runs (Session)

#include <functional>
#include <memory>
#include <span>

#include "counter/SalesRules.h"
#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

class PaymentDialog;
class SaleCall;

class TMainForm : public TForm {
public:
    TMainForm();
    ~TMainForm() override;

    TScaledLayout* ScaledLayout1;
    TRectangle* RectBottom;
    TTimer* Clock;
    TStringGrid* StringGrid1;
    TStringGrid* StringGrid2;
    TStringColumn *StringColumn11, *StringColumn12, *StringColumn13, *StringColumn14, *StringColumn15, *StringColumn16,
        *StringColumn17;
    TStringColumn *StringColumn21, *StringColumn22, *StringColumn23, *StringColumn24, *StringColumn25, *StringColumn26,
        *StringColumn27;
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

    // After-login set-up and logout. Logout is the login dialog's flow, above the subsystems: it
    // hands the flow in with registerLogout, and doF9 (F9, closing the window) runs it.
    void setUser();
    void doF9();
    // The information box.
    void showInfo(const String& text);

    // The focus rule: the grid holding the selection gets the keyboard focus.
    void focusSelectedGrid();

    // Commands of the sales counter. Keys and buttons run them through the command table
    // (Keys.cpp), which holds back the ones that wait while the current invoice is in use.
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

    // The sale: payment dialogs, invoice issue and save, batch presets, print record.
    void doF1();
    void doF2();
    void doF8();
    void issueInvoice(int credit, const String& cardNo);
    void quickPrint(const String& tid, int count);
    void saveInvoice(std::shared_ptr<TJSONObject> invoice);
    void setPrint(const TJSONObject* invoice);
    // Asks for and starts the batch preset that a caption of F8 or F11 names; false when the
    // caption names none. While the current invoice is in use the preset waits (nothing is
    // asked or issued).
    bool runPresetByCaption(const String& caption, PresetKey key);
    // True while the current invoice is in someone's hands: a call that the next sale depends on
    // runs (the next number, a save, a print or its record; an issue started meanwhile would take
    // the number of the sale before), or a lookup is about to replace the invoice or still shows
    // and acts on it. F1, F2, F8, the presets and lookups wait for it to end (the command table
    // marks which commands wait).
    bool invoiceInUse() const { return saleCalls > 0; }
    // Counts a call (of a sale, or a lookup) as running until the handler that runs for it ends it.
    std::shared_ptr<SaleCall> beginSaleCall();

    // Printing of an invoice and the paper cut.
    void printInvoice(std::shared_ptr<TJSONObject> invoice);
    void doCutPaper();

    // The refund entry and the invoice lookup.
    void doESC();
    void getInvoice(const String& invNo, const String& rnd);

    // The invoice dialog's choice carried out on the invoice it showed.
    void runInvoiceAction(int action, const std::shared_ptr<TJSONObject>& invoice);
    // The refund and the change to card payment of an invoice at the backend.
    void doRefund(const TJSONObject* invoice);
    void toCredit(const TJSONObject* invoice);

    String currentInvNo;

private:
    void createComponents();  // the window's layout
    // The window's commands, one table for keys and buttons (Keys.cpp); running one through it
    // applies the wait for the current invoice.
    struct Command;
    static std::span<const Command> commands();
    void bindCommands();
    void runCommand(const Command& command);
    // Runs the command of a key pressed, or released for the commands that run on release;
    // false when the key runs none.
    bool runKeyCommand(uint16_t key, TShiftState shift, bool released);
    void showReport(TForm* report);
    void doF3();
    void doF5();
    void doF6();
    void switchGrid();
    void fillGridRows(TStringGrid* grid, const TJSONArray* kinds, bool displayDefaults);
    // The indicator of the calls in flight: on while any call that switched it on has not
    // switched it off again.
    void setBusy(bool busy);
    void fillPaymentDialog(PaymentDialog* dialog);
    int saleCalls = 0;
    int busyCalls = 0;
    // True while the invoice dialog's choice runs for an invoice whose first print failed: a
    // reprint then is the print that the rest of its batch waits for. A reprint of a looked-up
    // invoice only records the print.
    bool reprintOfFirstPrint = false;
};

extern TMainForm* MainForm;

// The logout flow that doF9 runs, handed in by the login dialog.
void registerLogout(std::function<void(TMainForm*)> logout);
