#include "counter/InputNum.h"

#include "app/Login.h"
#include "counter/Main.h"

TInputNum* InputNum = nullptr;

TInputNum::TInputNum()
{
    createComponents();
}

void showOverSalesWindow(TForm* dialog, TScaledLayout* layout, float designWidth, float designHeight, int raisedBy)
{
    layout->OriginalWidth = designWidth;
    layout->OriginalHeight = designHeight;
    // The scale is held in single precision, its products are formed in double precision: a
    // single-precision product would round 1.28 * 500 up to 640 where the size is 639.
    const float scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
    dialog->SetClientSize(static_cast<int>(static_cast<double>(scale) * designWidth),
                          static_cast<int>(static_cast<double>(scale) * designHeight));
    dialog->SetPosition(MainForm->FormLeft() + (MainForm->FormWidth() - dialog->FormWidth()) / 2,
                        MainForm->FormTop() + (MainForm->FormHeight() - dialog->FormHeight()) / 2 - raisedBy);
}

void undimSalesWindow()
{
    MainForm->ScaledLayout1->SetOpacity(1);
}

void TInputNum::FormShow(TObject*)
{
    showOverSalesWindow(this, ScaledLayout1, 374, 220);
    edtNumber->SetFocus();
    MainForm->ScaledLayout1->SetOpacity(0.5f);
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
    labHint->SetVisible(hintVisible);
    edtNumber->SetText(text);
    return ShowModal() == mrOk;
}
