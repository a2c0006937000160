/*
 * Builds the cash payment dialog from the shared frame parts. It holds confirm and cancel buttons
 * with their key hints, a change button run by btnF1Click, a switch to card payment, the
 * received-cash and change amounts, and the row captions and values.
 */
#include "counter/F1_Form.h"

void TF1_Form::createComponents()
{
    createFrame(u"F1_Form", 300, 300, 30, 50, 171, 450);
    OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { FormKeyDown(s, k, c, sh); };

    createConfirmAndCancel(117);
    // Confirm closes the dialog with mrOk by itself, without a click handler.
    btnOK->ModalResult = mrOk;
    btnF1 = createButton(u"btnF1", 234, 80, u"收現找零");
    btnF1->SetFontColor(TAlphaColors::Azure);
    btnF1->OnClick = [this](TObject* s) { btnF1Click(s); };
    createSwitch(352, u"改刷信用卡");

    createConfirmAndCancelHints(117);
    labF1 = createKeyHint(u"labF1", 234, u"【F1】");
    labF2 = createKeyHint(u"labF2", 361, u"【F2】");

    createRowCaptions(20);
    labCash = createLabel(ScaledLayout1, u"labCash", 284, 244, 61, 17, u"收現：");
    labChange = createLabel(ScaledLayout1, u"labChange", 284, 269, 61, 17, u"應找：");
    lvCash = createLabel(ScaledLayout1, u"lvCash", 340, 241, 53, 23, u"0", 18, TTextAlign::Trailing);
    lvChange = createLabel(ScaledLayout1, u"lvChange", 340, 266, 53, 23, u"0", 18, TTextAlign::Trailing);
    createRowValues(20);

    createTitle(29, u"現金");
}
