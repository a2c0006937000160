#include "counter/InputKovent.h"

#include "counter/Main.h"
#include "counter/SalesRules.h"
#include "services/DM.h"
#include "services/Placement.h"

TInputKovent* InputKovent = nullptr;

TInputKovent::TInputKovent()
{
    createComponents();
}

void TInputKovent::FormShow(TObject*)
{
    showOverSalesWindow(this, ScaledLayout1, 376, 238);
    layoutPriceRow();
    edtCount->SetFocus();
    dimSalesWindow();
}

void TInputKovent::layoutPriceRow()
{
    // The title sizes itself to the kind's name, so the row is centred anew at every showing.
    // The window's width is taken in the layout's design units, the units of the row: in pixels
    // a scaled-up dialog would push the row off to the right.
    const int w = static_cast<int>(labTitle->Width() + 8 + edtPrice->Width() + 8 + labDollar->Width() + 20);
    const float scale = static_cast<float>(ClientWidth()) / ScaledLayout1->OriginalWidth;
    const int windowWidth = scale > 0 ? static_cast<int>(static_cast<float>(FormWidth()) / scale) : FormWidth();
    const int x0 = (windowWidth - w) / 2;
    const float priceX = static_cast<float>(x0) + labTitle->Width() + 8;
    labTitle->SetBounds(static_cast<float>(x0), labTitle->Top(), labTitle->Width(), labTitle->Height());
    edtPrice->SetBounds(priceX, edtPrice->Top(), edtPrice->Width(), edtPrice->Height());
    Layout1->SetBounds(priceX, Layout1->Top(), Layout1->Width(), Layout1->Height());
    labDollar->SetBounds(priceX + edtPrice->Width() + 8, labDollar->Top(), labDollar->Width(), labDollar->Height());
}

void TInputKovent::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
    edtPrice->SetEnabled(false);
    Layout1->SetHitTest(true);
}

void TInputKovent::Layout1DblClick(TObject*)
{
    if (GetValueStr(RESTDataModule->loginInfo.get(), u"site", u"ERR") != u"7C")
        return;
    edtPrice->SetEnabled(true);
    Layout1->SetHitTest(false);
    edtPrice->SetFocus();
}

void TInputKovent::edtCountTyping(TObject*)
{
    labHint->SetVisible(edtCount->Text().empty());
}

void TInputKovent::Button1Click(TObject*)
{
    edtCount->SetText(IntToStr(StrToIntDef(edtCount->Text(), 0) + 1));
    edtCountTyping(edtCount);
}

void TInputKovent::Button2Click(TObject*)
{
    const int64_t count = StrToIntDef(edtCount->Text(), 0) - 1;
    edtCount->SetText(IntToStr(count < 0 ? 0 : count));
    edtCountTyping(edtCount);
}

void TInputKovent::edtPriceTyping(TObject*)
{
    // The dialog does not know the row's category: while the discount is on, any typed price
    // gets a preview.
    if (MainForm->layoutDisc->Visible())
        lvPrice->SetText(
            discountPreview(MainForm->lvDisc->Text(), MainForm->labDisc->Text(), StrToIntDef(edtPrice->Text(), 0)));
}

void TInputKovent::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}
