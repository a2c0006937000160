#pragma once
// The invoice dialog: one stored invoice shown, and the cashier's choice handed back as the modal
// result: 1 refund, 2 back, 3 change to card payment, 4 reprint, 8 closed by itself after a
// random code that does not match.

#include <memory>

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"

struct InvoiceView;

class TInvoiceForm : public TForm {
public:
    TInvoiceForm();

    TScaledLayout* ScaledLayout1;
    TLabel* Label1;
    TLabel* lvDateTime;
    TLabel* labInvNo;
    TLabel* lvInvNo;
    TLabel* labSN_Carrier;
    TLabel* lvSN_Carrier;
    TLabel* labSite_User;
    TLabel* lvSite_User;
    TLabel* labRND;
    TLabel* lvRND;
    TStringGrid* StringGrid1;
    TStringColumn *StringColumn1, *StringColumn2, *StringColumn3, *StringColumn4;
    TLabel* labTotal;
    TLabel* lvTotal;
    TLabel* lvCrType;
    TLabel* lvIsBack;
    TLabel* lvBkDetail;
    TLayout* Layout1;
    TButton* btnOK;
    TButton* btnP;
    TButton* btnCancel;
    TButton* btnQ;
    TLabel* labOK;
    TLabel* labP;
    TLabel* labCancel;
    TLabel* labQ;
    TTimer* Timer1;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
    void Timer1Timer(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);
    void Label1DblClick(TObject* Sender);

    // The invoice shown; set by whoever opens the dialog, and kept while the dialog shows it
    // even when another invoice becomes the current one.
    std::shared_ptr<const TJSONObject> invoiceJson;

private:
    void createComponents();  // the window's layout
    void showView(const InvoiceView& view);
    // A button is offered together with its key hint: shown, enabled and reachable by its key.
    static void offer(TButton* button, TLabel* hint, bool offered);

    bool refundMode = false;
    unsigned showings = 0;  // counts the showings, so that a message waiting for one keeps to it
};

extern TInvoiceForm* InvoiceForm;
