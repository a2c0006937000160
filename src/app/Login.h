/*
 * Declares the login dialog: its widgets, which createComponents builds and wires to the handlers
 * below. A successful checkLogin hides the dialog and shows the sales window, while closing or
 * cancelling ends the application.
 */
#pragma once
// The login dialog: the first window, and the one from which the program ends.

#include "platform/ui/Forms.h"

class TLoginForm : public TForm {
public:
    TLoginForm();

    TScaledLayout* ScaledLayout1;
    TAniIndicator* AniIndicator1;
    TLabel* labTitle;
    TLabel* labLogin;
    TLabel* labCancel;
    TLabel* Label1;
    TLabel* Label2;
    TEdit* edtUserID;
    TEdit* edtPassword;
    TButton* btnLogin;
    TButton* btnCancel;
    TLayout* Layout1;

    void FormActivate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void btnLoginClick(TObject* Sender);
    void btnCancelClick(TObject* Sender);
    void edtUserIDTyping(TObject* Sender);
    void edtPasswordTyping(TObject* Sender);
    void ScaledLayout1Resized(TObject* Sender);

    void checkLogin();

private:
    void createComponents();  // the dialog's layout
    // FormShow sets this and the next FormActivate clears it. That first activation then leaves
    // the focus in whichever field already holds it.
    bool firstActivationAwaited_ = false;
    void setInputsEnabled(bool enabled);
};

extern TLoginForm* LoginForm;
