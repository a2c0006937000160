/*
 * Builds the light coral 670 by 500 dialog that shows a web page under an Esc return button. The
 * button closes the dialog with mrOk, and the browser fills most of the window.
 */
#include "reports/F10_Form.h"

#include "forms/FormParts.h"

using namespace formparts;

void TF10_Form::createComponents()
{
    ScaledLayout1 = dialogFrame(this, u"F10_Form", u"F10_Form", 670, 500, TAlphaColors::Lightcoral,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    btnOK = escapeButton(ScaledLayout1, u"btnOK", {600, 16, 54, 25}, u"返回", mrOk);
    btnOK->TabOrder = 0;

    WebBrowser1 = new TWebBrowser(ScaledLayout1);
    WebBrowser1->Name = u"WebBrowser1";
    WebBrowser1->SetBounds(40, 56, 593, 409);
}
