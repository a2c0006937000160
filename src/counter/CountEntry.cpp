// The count (and price) entry of an order row.

#include "counter/InputKovent.h"
#include "counter/Main.h"
#include "counter/SalesRules.h"
#include "platform/ui/Dialogs.h"

void TMainForm::doEnter()
{
    // Works on StringGrid1 when it has a selected row, and otherwise on StringGrid2, whose
    // selection may also be -1.
    TStringGrid* grid = StringGrid1->Selected() != -1 ? StringGrid1 : StringGrid2;
    const int row = grid->Selected();
    if (row < 0) {
        focusSelectedGrid();
        return;
    }
    const String name = grid->Cells(orderName, row);
    const String priceText = grid->Cells(orderUnitPrice, row);
    const String kindId = grid->Cells(orderKindId, row);
    const String category = grid->Cells(orderCategory, row);

    TInputKovent* dialog = InputKovent;
    dialog->SetCaption(u"請輸入數量");
    dialog->labTitle->SetText(u"【" + name + u"】單價");
    dialog->edtPrice->SetText(priceText);
    dialog->labHint->SetText(u"請輸入數量");
    dialog->labHint->SetVisible(true);
    dialog->edtCount->SetText(u"");

    // Only tea rows take the discount, and only while the discount layout is visible; otherwise
    // the factor stays 1 and the preview is cleared.
    float factor = 1.0f;
    if (layoutDisc->Visible() && category == u"茶葉") {
        factor = discountFactor(lvDisc->Text());
        dialog->lvPrice->SetText(discountPreview(lvDisc->Text(), labDisc->Text(), StrToIntDef(priceText, 0)));
    } else {
        dialog->lvPrice->SetText(u"");
    }

    if (dialog->ShowModal() != mrOk) {
        calcTotal();
        grid->SetFocus();
        return;
    }

    // Text that is no number counts as 0, so confirming an empty count sets the row's count and
    // amount to 0.
    const int64_t count = StrToIntDef(dialog->edtCount->Text(), 0);
    const int64_t price = StrToIntDef(dialog->edtPrice->Text(), 0);
    // The price is taken at once: a refused count or a No below keeps it.
    grid->SetCells(orderUnitPrice, row, IntToStr(price));

    // Negative counts pass only when the price is 0 or less.
    if (count < 0 && price > 0) {
        showInfo(u"除免費票之外，正常票種不得輸入負數!!");
        return;
    }
    if (kindId == u"F06" && count > 0)
        showInfo(u"提醒: 環保票!! 請確實扣抵環保點數後才能列印!!");
    if (count >= 101 &&
        MessageDlg(u"數量" + IntToStr(count) + u"張?? 確定這麼多嗎?", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0,
                   mbYes) != mrYes)
        return;

    // With a discount, the unit price comes from discountedPrice with "0." put before the typed
    // discount, so "85" becomes "0.85"; the amount is that unit price times the count.
    const int64_t unitPrice = factor == 1.0f ? price : discountedPrice(price, u"0." + lvDisc->Text());
    grid->SetCells(orderCount, row, IntToStr(count));
    grid->SetCells(orderAmount, row, IntToStr(unitPrice * count));
    grid->SetCells(orderFactor, row, factor == 1.0f ? String() : FormatFloat(u"0.##", factor));
    calcTotal();
    grid->SetFocus();
}
