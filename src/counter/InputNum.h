#pragma once
// The one general entry dialog: a title, one edit with a grey hint inside it, confirm and cancel.
// Callers fill it, show it modally and validate what comes back; the dialog checks nothing.

#include "platform/ui/Forms.h"

class TInputNum : public TForm {
public:
    TInputNum();

    TButton* btnOK;
    TEdit* edtNumber;
    TLabel* labTitle;
    TScaledLayout* ScaledLayout1;
    TButton* btnCancel;
    TLabel* labOK;
    TLabel* labCancel;
    TLabel* labHint;
    TLayout* Layout1;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void edtNumberTyping(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);

    // Fills the dialog (caption, title, hint and whether it shows, the edit's text) and shows it
    // modally; true when the cashier confirmed. The entry is then the text of edtNumber.
    bool ask(const String& caption, const String& title, const String& hint, bool hintVisible, const String& text);

private:
    void createComponents();  // the window's layout
};

extern TInputNum* InputNum;
