#include "counter/F1_Form.h"

#include "app/Login.h"
#include "counter/InputNum.h"
#include "counter/Main.h"
#include "counter/SalesRules.h"

TF1_Form* F1_Form = nullptr;

TF1_Form::TF1_Form()
{
    createComponents();
}

void TF1_Form::FormShow(TObject*)
{
    showOverSalesWindow(this, ScaledLayout1, 550, 300);
    // Raised a little, so that the totals of the sales window stay in sight below it; the
    // cashier reads the order while taking the money, so the window is not dimmed.
    SetPosition(MainForm->FormLeft() + (MainForm->FormWidth() - FormWidth()) / 2,
                MainForm->FormTop() + (MainForm->FormHeight() - FormHeight()) / 2 - 30);
    MainForm->ScaledLayout1->SetOpacity(1);
}

void TF1_Form::FormClose(TObject*, TCloseAction&)
{
    MainForm->ScaledLayout1->SetOpacity(1);
}

void TF1_Form::FormKeyDown(TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState)
{
    const uint16_t key = Key;
    Key = 0;
    KeyChar = 0;
    if (key == vkF1)
        inputCash();
    else if (key == vkF2)
        SetModalResult(3);
    else
        SetModalResult(mrOk);  // any other key, a scanner's first character included, confirms
}

void TF1_Form::btnF1Click(TObject*)
{
    inputCash();
}

void TF1_Form::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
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
    const int64_t cash = readWholeNumber(InputNum->edtNumber->Text());
    const int64_t change = cash - readWholeNumber(due);
    lvCash->SetText(FormatFloat(u"#,##0", static_cast<double>(cash)));
    lvChange->SetText(FormatFloat(u"#,##0", static_cast<double>(change)));
}
