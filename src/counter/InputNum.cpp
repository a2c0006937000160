/*
 * Shows the general entry dialog over the sales window, which stays dimmed while the dialog is
 * open. The grey hint stays visible only while the edit is empty.
 */
#include "counter/InputNum.h"

#include "counter/Main.h"
#include "services/Placement.h"

TInputNum* InputNum = nullptr;

TInputNum::TInputNum()
{
    createComponents();
}

void TInputNum::FormShow(TObject*)
{
    showOverSalesWindow(this, ScaledLayout1, 374, 220);
    edtNumber->SetFocus();
    dimSalesWindow();
}

void TInputNum::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
}

void TInputNum::edtNumberTyping(TObject*)
{
    labHint->SetVisible(edtNumber->Text().empty());
}

void TInputNum::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}

bool TInputNum::ask(const String& caption, const String& title, const String& hint, bool hintVisible,
                    const String& text)
{
    SetCaption(caption);
    labTitle->SetText(title);
    labHint->SetText(hint);
    // Each call sets whether the hint shows; typing then hides it through edtNumberTyping.
    labHint->SetVisible(hintVisible);
    edtNumber->SetText(text);
    return ShowModal() == mrOk;
}
