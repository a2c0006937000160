#include "counter/F2_Form.h"

#include "counter/InputNum.h"
#include "platform/text/RegularExpressions.h"
#include "services/ModalResults.h"

TF2_Form* F2_Form = nullptr;

TF2_Form::TF2_Form()
{
    createComponents();
}

void TF2_Form::FormKeyDown(TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState)
{
    const uint16_t key = takeKey(Key, KeyChar);
    if (key == vkF1)
        SetModalResult(mrSwitchPayment);
    else
        inputCardNo();  // F2 and any other key: only four accepted digits confirm a card sale
}

void TF2_Form::btnOKClick(TObject*)
{
    inputCardNo();
}

void TF2_Form::inputCardNo()
{
    String digits;
    if (askCardDigits(digits)) {
        lvCardNo->SetText(digits);
        SetModalResult(mrOk);
    }
}

bool askCardDigits(String& digits)
{
    for (bool refused = false;; refused = true) {
        InputNum->labTitle->SetText(u"請輸入信用卡卡號後4碼");
        InputNum->SetCaption(u"卡號後4碼");
        InputNum->labHint->SetText(u"卡號後4碼");
        // The entry comes back empty after a refusal, and its hint with it, the four digits asked
        // for: typing had hidden it.
        if (refused)
            InputNum->labHint->SetVisible(true);
        InputNum->edtNumber->SetText(u"");
        if (InputNum->ShowModal() != mrOk)
            return false;
        digits = InputNum->edtNumber->Text();
        if (IsWholeMatch(digits, u"^\\d{4}$"))
            return true;  // exactly four ASCII digits: leading zeros stay
    }
}
