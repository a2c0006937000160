#pragma once
// What the cash and the card dialog share: the four rows of the sale (invoice number, buyer
// field, count, amount due), confirm and cancel, the switch to the other way of payment, the key
// hints under the buttons, the big title, and their place over the sales window.

#include "platform/ui/Forms.h"

class PaymentDialog : public TForm {
public:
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

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void ScaledLayout1Resized(TObject* Sender);

protected:
    // Every key belongs to the dialog: the event is consumed and its key code returned.
    static uint16_t takeKey(uint16_t& Key, char16_t& KeyChar);

    // The shared parts of the layout, each created where a dialog's own layout calls it, so that
    // each dialog keeps its order of components. The window and its scaling layout of the design
    // height, shown at shownHeight and raised by raisedBy above the sales window's centre; the
    // button row's layout.
    void createFrame(const String& name, int designHeight, float shownHeight, int raisedBy, float buttonsLeft,
                     float buttonsTop, float buttonsWidth);
    void createConfirmAndCancel(float cancelLeft);
    // The switch to the other way of payment: modal result 3.
    void createSwitch(float left, const String& text);
    void createConfirmAndCancelHints(float cancelLeft);
    void createRowCaptions(float top);
    void createRowValues(float top);
    void createTitle(float top, const String& text);

    TButton* createButton(const char16_t* name, float left, float width, const String& text);
    TLabel* createKeyHint(const char16_t* name, float left, const String& text);
    TLabel* createLabel(TControl* parent, const char16_t* name, float x, float y, float w, float h, const String& text,
                        float fontSize = 18, TTextAlign align = TTextAlign::Leading);

private:
    float shownHeight_ = 0;
    int raisedBy_ = 0;
};
