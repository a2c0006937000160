/*
 * Builds a small number-entry dialog on a frame scaled from a 374 by 220 design. It has a title
 * across the top and a centred edit field with a grey hint inside it. Below are confirm and cancel
 * buttons carrying mrOk and mrCancel, each with its key hint underneath. Show, close, resize and
 * typing events go to the form's own handlers.
 */
#include "counter/InputNum.h"
#include "forms/FormParts.h"

using namespace formparts;

void TInputNum::createComponents()
{
    ScaledLayout1 = dialogFrame(this, u"InputNum", u"Input", 374, 220, TAlphaColors::Seagreen,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    labTitle = label(ScaledLayout1, u"labTitle", {0, 0, 374, 65}, u"", {24, TAlphaColors::Azure});
    labTitle->SetAlign(TAlignLayout::Top);

    edtNumber = edit(ScaledLayout1, u"edtNumber", {83, 74, 207, 41}, 18);
    edtNumber->SetTextAlign(TTextAlign::Center);
    edtNumber->TabOrder = 0;
    edtNumber->OnTyping = [this](TObject* s) { edtNumberTyping(s); };

    // The hint is a child of the edit and is sized to its full 207 by 41, so it lies over the
    // whole field.
    labHint = fillingLabel(edtNumber, u"labHint", u"請輸入或掃碼", {14, TAlphaColors::Grey});
    labHint->SetBounds(0, 0, 207, 41);

    Layout1 = layout(ScaledLayout1, u"Layout1", {92, 142, 190, 58});

    btnOK = enterButton(Layout1, u"btnOK", {0, 1, 80, 33}, u"確定", mrOk);
    btnCancel = escapeButton(Layout1, u"btnCancel", {110, 0, 80, 33}, u"取消", mrCancel);

    labOK = label(Layout1, u"labOK", {0, 42, 80, 17}, u"【ENTER】", kKeyHint);
    labCancel = label(Layout1, u"labCancel", {110, 41, 80, 17}, u"【ESC】", kKeyHint);
}
