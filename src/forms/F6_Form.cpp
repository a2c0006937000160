/*
 * Builds the sales amount window. Its grid of five rows keeps its first two rows frozen as the
 * table's header and draws its cells through StringGrid1DrawColumnCell. The return button sits in
 * a right-aligned layout inside the title and answers both Enter and Esc. Two view buttons choose
 * the cashier's or the site's amounts.
 */
#include "reports/F6_Form.h"
#include "forms/FormParts.h"

using namespace formparts;

void TF6_Form::createComponents()
{
    ScaledLayout1 = dialogFrame(this, u"F6_Form", u"F6_Form", 670, 400, TAlphaColors::Lightcoral,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { FormKeyDown(s, k, c, sh); };

    StringGrid1 = new TStringGrid(ScaledLayout1);
    StringGrid1->Name = u"StringGrid1";
    StringGrid1->SetBounds(50, 80, 570, 275);
    // The grid takes no options at all and is no Tab stop, so the form's own key handler receives
    // the keys.
    StringGrid1->SetOptions(0);
    StringGrid1->SetRowHeight(22);
    StringGrid1->SetRowCount(5);
    StringGrid1->TabStop = false;
    StringGrid1->SetFrozenRows(2);  // the table's own two header rows
    StringGrid1->OnDrawColumnCell = [this](TObject* s, TCanvas& cv, TStringColumn* c, const TRectF& b, int r,
                                           const String& v) { StringGrid1DrawColumnCell(s, cv, c, b, r, v); };

    labTitle = label(ScaledLayout1, u"labTitle", {0, 0, 670, 56}, u"labTitle", {24, TAlphaColors::Azure});
    labTitle->SetAlign(TAlignLayout::Top);
    // The button at the title's right end follows the window's width; the title passes clicks on
    // to it.
    labTitle->SetHitTest(true);
    Layout1 = layout(labTitle, u"Layout1", {598, 0, 72, 56});
    Layout1->SetAlign(TAlignLayout::Right);
    btnOK = enterButton(Layout1, u"btnOK", {0, 16, 54, 25}, u"返回", mrOk);
    // As the default button that is also Cancel, it answers both Enter and Esc, and either key
    // closes the window with mrOk.
    btnOK->Cancel = true;
    btnOK->SetFontSize(12);
    btnOK->SetFontColor(TAlphaColors::Black);  // not the title's azure
    labOK = label(Layout1, u"labOK", {0, 43, 54, 15}, u"【ESC】", {12, TAlphaColors::Azure});

    AniIndicator1 = busyIndicator(ScaledLayout1, 50);

    rbSingleUser = viewButton(ScaledLayout1, u"rbSingleUser", {56, 59, 113, 19}, u"售票員銷售金額");
    rbSingleUser->SetChecked(true);
    rbSingleUser->OnChange = [this](TObject* s) { rbSingleUserChange(s); };
    rbSingleSite = viewButton(ScaledLayout1, u"rbSingleSite", {193, 59, 120, 19}, u"站台銷售金額");
    rbSingleSite->OnChange = [this](TObject* s) { rbSingleUserChange(s); };
}
