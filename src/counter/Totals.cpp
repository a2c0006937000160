// Running totals of the order and the tea discount.

#include "counter/Main.h"
#include "counter/SalesRules.h"
#include "platform/ui/Dialogs.h"
#include "services/DM.h"

// Recomputes the order's totals from the two order grids and switches the tea discount with the
// F11 key. calcTotal walks every row of both grids. For rows in the tea category it rewrites the
// factor and amount cells from the discount digits while the discount panel is visible, then sums
// amounts and counts into the total edits and labels. doF11 first offers the key to a batch preset
// of its caption. Only when no preset matches does the caption turn the discount on or off, and
// each switch ends in calcTotal so the grids follow at once.
void TMainForm::calcTotal()
{
    const bool discountOn = layoutDisc->Visible();
    const String digits = lvDisc->Text();
    int64_t totalAmount = 0, totalCount = 0;
    for (TStringGrid* grid : {StringGrid1, StringGrid2}) {
        if (grid->RowCount() == 0)
            continue;
        bool repaint = false;
        for (int row = 0; row < grid->RowCount(); ++row) {
            // A unit price or count that is not a whole number is read as 0.
            const int64_t price = StrToIntDef(grid->Cells(orderUnitPrice, row), 0);
            const int64_t count = StrToIntDef(grid->Cells(orderCount, row), 0);
            if (grid->Cells(orderCategory, row) == u"茶葉") {
                if (discountOn) {
                    grid->SetCells(orderFactor, row, u"0." + digits);
                    // A row with a count of 0 or less keeps its old amount; only its factor cell
                    // changes. With digits "85", a unit price of 500 and a count of 2, the amount
                    // becomes discountedPrice(500, "0.85") × 2 = 425 × 2 = 850.
                    if (count > 0)
                        grid->SetCells(orderAmount, row, IntToStr(discountedPrice(price, u"0." + digits) * count));
                } else {
                    grid->SetCells(orderFactor, row, u"");
                    if (count > 0)
                        grid->SetCells(orderAmount, row, IntToStr(price * count));
                }
                repaint = true;
            }
            // A row that a display left unfilled has no amount at all and must not stop every
            // recomputation after a failed menu; an amount text that is there is read strictly.
            const String amount = grid->Cells(orderAmount, row);
            totalAmount += amount.empty() ? 0 : StrToInt(amount);
            totalCount += count;
        }
        if (repaint)
            grid->Repaint();
    }
    edtTotal->SetText(IntToStr(totalAmount));
    edtCount->SetText(IntToStr(totalCount));
    // The labels group thousands, so a total of 12345 shows as "12,345".
    labTotalCount->SetText(FormatFloat(u"#,##0", static_cast<double>(totalCount)));
    labTotalAmount->SetText(FormatFloat(u"#,##0", static_cast<double>(totalAmount)));
    focusSelectedGrid();
}

void TMainForm::doF11()
{
    const String caption = btnF11->Text();
    // The captions compared below carry two leading spaces. Any caption other than the two exact
    // texts does nothing but refocus the grid.
    if (!runPresetByCaption(caption, PresetKey::F11)) {
        if (caption == u"  F11 茶葉折扣") {
            // The digits start from the login reply's default_discount, or empty when the reply
            // has none.
            lvDisc->SetText(GetValueStr(RESTDataModule->loginInfo.get(), u"default_discount", u""));
            layoutDisc->SetVisible(true);
            btnF11->SetText(u"  F11 恢復原價");
            calcTotal();
        } else if (caption == u"  F11 恢復原價") {
            lvDisc->SetText(u"");
            layoutDisc->SetVisible(false);
            btnF11->SetText(u"  F11 茶葉折扣");
            calcTotal();
        }
    }
    focusSelectedGrid();
}
