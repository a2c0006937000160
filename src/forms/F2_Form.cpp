/*
 * Builds the card payment dialog. Its confirm button runs btnOKClick instead of carrying a modal
 * result, a switch leads back to cash payment, and a card number line waits hidden at the bottom.
 */
#include "counter/F2_Form.h"

void TF2_Form::createComponents()
{
    createFrame(u"F2_Form", 274, 275, 15, 92, 183, 367);
    OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { FormKeyDown(s, k, c, sh); };

    createConfirmAndCancel(134);
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    createSwitch(269, u"改收現金");

    createConfirmAndCancelHints(134);
    labF2 = createKeyHint(u"labF2", 278, u"【F1】");

    createRowCaptions(32);
    createRowValues(32);

    createTitle(41, u"信用卡");

    lvCardNo = createLabel(ScaledLayout1, u"lvCardNo", 0, 257, 550, 17, u"0");
    lvCardNo->SetAlign(TAlignLayout::Bottom);
    lvCardNo->SetVisible(false);
}
