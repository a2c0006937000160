/*
 * Provides the builders a payment dialog uses to assemble itself in parts. createFrame must come
 * first, because it makes the scaled frame and the Layout1 row that the button and hint builders
 * place into. Buttons stand 33 high on Layout1's top row with their key hints 42 below its top.
 * The sale's caption and value labels stand in four rows kRowStep apart.
 */
#include "counter/PaymentDialog.h"
#include "forms/FormParts.h"
#include "services/ModalResults.h"

using namespace formparts;

namespace {

// The distance between two rows of the sale.
constexpr float kRowStep = 33;

}  // namespace

TButton* PaymentDialog::createButton(const char16_t* name, float left, float width, const String& text)
{
    auto* b = button(Layout1, name, {left, 1, width, 33}, text, 16);
    b->SetCanFocus(false);
    return b;
}

// The style leaves the colour unset; callers that stop after text take the header's defaults for
// size and alignment.
TLabel* PaymentDialog::createLabel(TControl* parent, const char16_t* name, float x, float y, float w, float h,
                                   const String& text, float fontSize, TTextAlign align)
{
    return label(parent, name, {x, y, w, h}, text, {fontSize, std::nullopt, align});
}

TLabel* PaymentDialog::createKeyHint(const char16_t* name, float left, const String& text)
{
    return createLabel(Layout1, name, left, 42, 80, 17, text, 14, TTextAlign::Center);
}

// The frame is 550 wide with the same title and colour on every call; only its name and design
// height vary.
void PaymentDialog::createFrame(const String& name, int designHeight, float shownHeight, int raisedBy,
                                float buttonsLeft, float buttonsTop, float buttonsWidth)
{
    shownHeight_ = shownHeight;
    raisedBy_ = raisedBy;
    ScaledLayout1 = dialogFrame(this, name, u"列印發票", 550, designHeight, TAlphaColors::Cornsilk,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    Layout1 = layout(ScaledLayout1, u"Layout1", {buttonsLeft, buttonsTop, buttonsWidth, 58});
}

// btnOK is Default and gets no modal result here, while btnCancel carries mrCancel; pass the same
// cancelLeft to createConfirmAndCancelHints so each hint sits under its button.
void PaymentDialog::createConfirmAndCancel(float cancelLeft)
{
    btnOK = createButton(u"btnOK", 0, 80, u"確定列印");
    btnOK->SetFontColor(TAlphaColors::Azure);
    btnOK->Default = true;
    btnCancel = createButton(u"btnCancel", cancelLeft, 80, u"取消");
    btnCancel->Cancel = true;
    btnCancel->ModalResult = mrCancel;
}

// A wider, 98-pixel button that reports mrSwitchPayment.
void PaymentDialog::createSwitch(float left, const String& text)
{
    btnF2 = createButton(u"btnF2", left, 98, text);
    btnF2->ModalResult = mrSwitchPayment;
}

void PaymentDialog::createConfirmAndCancelHints(float cancelLeft)
{
    labOK = createKeyHint(u"labOK", 0, u"【任意鍵】");
    labCancel = createKeyHint(u"labCancel", cancelLeft, u"【ESC】");
}

// Rows fall at top, top + 33, top + 66 and top + 99; with top 40 that is 40, 73, 106 and 139. Give
// createRowValues the same top so each value sits beside its caption at x 153.
void PaymentDialog::createRowCaptions(float top)
{
    labInvNo = createLabel(ScaledLayout1, u"labInvNo", 64, top, 81, 17, u"發票號碼");
    labSN_Carrier = createLabel(ScaledLayout1, u"labSN_Carrier", 64, top + kRowStep, 81, 17, u"統一編號");
    labCount = createLabel(ScaledLayout1, u"labCount", 64, top + 2 * kRowStep, 81, 17, u"數量合計");
    labAR = createLabel(ScaledLayout1, u"labAR", 64, top + 3 * kRowStep, 81, 17, u"應收金額");
}

void PaymentDialog::createRowValues(float top)
{
    lvAR = createLabel(ScaledLayout1, u"lvAR", 153, top + 3 * kRowStep, 120, 17, u"0");
    lvCount = createLabel(ScaledLayout1, u"lvCount", 153, top + 2 * kRowStep, 120, 17, u"0");
    lvSN_Carrier = createLabel(ScaledLayout1, u"lvSN_Carrier", 153, top + kRowStep, 120, 17, u"0");
    lvInvNo = createLabel(ScaledLayout1, u"lvInvNo", 153, top, 120, 17, u"0");
}

// Right-aligned in a box from x 300 to 500, in bold at size 56.
void PaymentDialog::createTitle(float top, const String& text)
{
    labTitle = createLabel(ScaledLayout1, u"labTitle", 300, top, 200, 65, text, 56, TTextAlign::Trailing);
    labTitle->SetFontBold(true);
    labTitle->SetFontColor(TAlphaColors::Lightcoral);
}
