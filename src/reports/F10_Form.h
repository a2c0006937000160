#pragma once
// The daily closing report page: the backend's page in the embedded browser.

#include "platform/ui/Forms.h"
#include "platform/ui/WebBrowser.h"

class TF10_Form : public TForm {
public:
    TF10_Form();

    TScaledLayout* ScaledLayout1;
    TButton* btnOK;
    TWebBrowser* WebBrowser1;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void ScaledLayout1Resized(TObject* Sender);

private:
    void createComponents();  // the window's layout
};

extern TF10_Form* F10_Form;

// The page's address on the backend's base address (which ends in "rest", without a "/"). Each
// value is percent-encoded, so a cashier id, site code or database name holding "&", "#", "=", a
// blank or non-ASCII text cannot change which page is asked for.
String dailyClosingPageAddress(const String& baseAddress, const String& uid, const String& site, const String& db);
