/*
 * Builds the sea green dialog that asks for a count. A title sizes itself to its text beside a
 * locked price edit showing 0, and a layout over that edit takes the double-click the disabled
 * edit cannot. Below, a yellow price line sits above the count edit with its hidden prompt and the
 * + and − buttons. Confirm answers Enter with mrOk and cancel answers Esc with mrCancel.
 */
#include "counter/InputKovent.h"
#include "forms/FormParts.h"

using namespace formparts;

void TInputKovent::createComponents()
{
    ScaledLayout1 = dialogFrame(this, u"InputKovent", u"Input", 376, 238, TAlphaColors::Seagreen,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    labTitle =
        label(ScaledLayout1, u"labTitle", {192, 24, 100, 25}, u"", {18, TAlphaColors::Azure, TTextAlign::Trailing});
    labTitle->SetWordWrap(false);
    // The title grows to fit its text on one line.
    labTitle->SetAutoSize(true);

    edtPrice = edit(ScaledLayout1, u"edtPrice", {263, 24, 65, 25}, 18);
    edtPrice->SetTextAlign(TTextAlign::Center);
    edtPrice->SetText(u"0");
    // Disabled and out of the Tab order, the price edit leaves the first focus to the count edit,
    // Tab order 0.
    edtPrice->SetEnabled(false);
    edtPrice->TabStop = false;
    // Typing in either edit goes to its own handler.
    edtPrice->OnTyping = [this](TObject* s) { edtPriceTyping(s); };

    labDollar =
        label(ScaledLayout1, u"labDollar", {336, 20, 39, 32}, u"元", {18, TAlphaColors::Azure, TTextAlign::Leading});

    // Lies over the locked price and takes its double-click.
    Layout1 = layout(ScaledLayout1, u"Layout1", {263, 20, 65, 29});
    Layout1->SetHitTest(true);
    Layout1->OnDblClick = [this](TObject* s) { Layout1DblClick(s); };

    lvPrice =
        label(ScaledLayout1, u"lvPrice", {114, 55, 232, 17}, u"", {14, TAlphaColors::Yellow, TTextAlign::Trailing});

    Layout2 = layout(ScaledLayout1, u"Layout2", {87, 90, 209, 126});

    edtCount = edit(Layout2, u"edtCount", {27, 0, 126, 41}, 18);
    edtCount->SetTextAlign(TTextAlign::Center);
    edtCount->TabOrder = 0;
    edtCount->OnTyping = [this](TObject* s) { edtCountTyping(s); };

    labHint = fillingLabel(edtCount, u"labHint", u"請輸入數量", {18, TAlphaColors::Grey});
    // The prompt covers the whole 126 by 41 count edit and starts hidden.
    labHint->SetBounds(0, 0, 126, 41);
    labHint->SetVisible(false);

    // The 17 by 17 + and − buttons stack beside the count edit at y 0 and y 24.
    Button1 = button(Layout2, u"Button1", {161, 0, 17, 17}, u"+", 12);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2 = button(Layout2, u"Button2", {161, 24, 17, 17}, u"-", 12);
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };

    btnOK = enterButton(Layout2, u"btnOK", {8, 65, 80, 33}, u"確定", mrOk);
    btnCancel = escapeButton(Layout2, u"btnCancel", {118, 65, 80, 33}, u"取消", mrCancel);

    labOK = label(Layout2, u"labOK", {8, 107, 80, 17}, u"【ENTER】", kKeyHint);
    labCancel = label(Layout2, u"labCancel", {118, 106, 80, 17}, u"【ESC】", kKeyHint);
}
