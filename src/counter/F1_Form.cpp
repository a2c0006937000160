#include "counter/F1_Form.h"

#include "counter/InputNum.h"
#include "counter/SalesRules.h"
#include "services/ModalResults.h"

TF1_Form* F1_Form = nullptr;

TF1_Form::TF1_Form()
{
    createComponents();
}

void TF1_Form::FormKeyDown(TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState)
{
    const uint16_t key = takeKey(Key, KeyChar);
    if (key == vkF1)
        inputCash();
    else if (key == vkF2)
        SetModalResult(mrSwitchPayment);
    else
        SetModalResult(mrOk);  // any other key, a scanner's first character included, confirms
}

void TF1_Form::btnF1Click(TObject*)
{
    inputCash();
}

void TF1_Form::inputCash()
{
    const String due = lvAR->Text();
    InputNum->labTitle->SetText(u"請輸入收到的現金");
    InputNum->SetCaption(u"收現找零");
    InputNum->labHint->SetText(u"");
    InputNum->edtNumber->SetText(u"");
    if (InputNum->ShowModal() != mrOk)
        return;
    // Only shown to the cashier: what is no number counts as 0, and too little cash shows a
    // negative change instead of a refusal.
    const int64_t cash = StrToIntDef(InputNum->edtNumber->Text(), 0);
    const int64_t change = cash - StrToIntDef(due, 0);
    lvCash->SetText(FormatFloat(u"#,##0", static_cast<double>(cash)));
    lvChange->SetText(FormatFloat(u"#,##0", static_cast<double>(change)));
}
