// The sales window's keyboard commands, its buttons, the moves across the two grids and the
// painting of the grids.

#include "counter/Main.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Dialogs.h"
#include "reports/F10_Form.h"
#include "reports/F3_Form.h"
#include "reports/F5_Form.h"
#include "reports/F6_Form.h"
#include "services/DM.h"

namespace {

constexpr uint32_t kAzure = 0xFFF0FFFF;
constexpr uint32_t kGreen = 0xFF008000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kSeaGreen = 0xFF2E8B57;

}  // namespace

void TMainForm::bindCommands()
{
    btnF3->OnClick = [this](TObject*) { showReport(F3_Form); };
    btnF4->OnClick = [this](TObject*) { doF4(); };
    btnESC->OnClick = [this](TObject*) { doESC(); };
    btnF5->OnClick = [this](TObject*) { showReport(F5_Form); };
    btnF6->OnClick = [this](TObject*) { showReport(F6_Form); };
    btnF9->OnClick = [this](TObject*) { doF9(); };
    btnF10->OnClick = [this](TObject*) { doF10(); };
    btnF11->OnClick = [this](TObject*) { doF11(); };
    btnF12->OnClick = [this](TObject*) { doF12(); };
    btnF1->OnClick = [this](TObject*) { doF1(); };
    btnF2->OnClick = [this](TObject*) { doF2(); };
    btnF8->OnClick = [this](TObject*) { doF8(); };
    btnCutPaper->OnClick = [this](TObject*) { doCutPaper(); };
    btnF7->OnClick = [this](TObject*) { doF7(); };
    btnTAB->OnClick = [this](TObject*) { doTAB(); };
    rectDisc->OnClick = [this](TObject* s) { rectDiscClick(s); };
}

void TMainForm::showReport(TForm* report)
{
    report->ShowModal();
    focusSelectedGrid();
}

void TMainForm::FormKeyUp(TObject*, uint16_t& Key, char16_t&, TShiftState)
{
    // The form has moved the focus on Tab's key-down before any key handler saw it.
    if (Key == vkTab)
        doTAB();
}

void TMainForm::StringGridKeyDown(TObject* Sender, uint16_t& Key, char16_t&, TShiftState Shift)
{
    auto* grid = static_cast<TStringGrid*>(Sender);
    switch (Key) {
    case vkReturn: doEnter(); break;
    case vkEscape: doESC(); break;
    case vkLeft:
    case vkRight:
        TThread::Queue([this] { switchGrid(); });
        Key = 0;
        break;
    case vkUp: {
        const int row = grid->Selected();
        grid->SetSelected(row <= 0 ? grid->RowCount() - 1 : row - 1);
        Key = 0;
        break;
    }
    case vkDown: {
        const int row = grid->Selected();
        grid->SetSelected(row < grid->RowCount() - 1 ? row + 1 : 0);
        Key = 0;
        break;
    }
    case 'X':
        if (Shift & ssCtrl)
            doCutPaper();
        break;
    case vkF1: doF1(); break;
    case vkF2: doF2(); break;
    case vkF8: doF8(); break;
    case vkF3: showReport(F3_Form); break;
    case vkF4: doF4(); break;
    case vkF5: showReport(F5_Form); break;
    case vkF6: showReport(F6_Form); break;
    case vkF7: doF7(); break;
    case vkF9: doF9(); break;
    case vkF10: doF10(); break;
    case vkF11: doF11(); break;
    case vkF12: doF12(); break;
    default: break;
    }
}

void TMainForm::switchGrid()
{
    TStringGrid* source = StringGrid1->IsFocused() ? StringGrid1 : StringGrid2;
    TStringGrid* target = source == StringGrid1 ? StringGrid2 : StringGrid1;
    const int row = source->Selected();
    target->SetFocus();
    if (row == -1) {
        target->SetSelected(-1);
    } else {
        target->SetSelected(row < target->RowCount() ? row : target->RowCount() - 1);
    }
    source->SetSelected(-1);
}

void TMainForm::StringGridCellDblClick(TStringColumn*, int)
{
    doEnter();
}

static int findKind(TStringGrid* grid, const String& id)
{
    for (int row = 0; row < grid->RowCount(); ++row)
        if (grid->Cells(5, row) == id)
            return row;
    return -1;
}

void TMainForm::doF10()
{
    if (btnF10->Text() == u"  F10 日結報表") {
        F10_Form->ShowModal();
        focusSelectedGrid();
        return;
    }
    if (int row = findKind(StringGrid1, u"F01"); row >= 0) {
        StringGrid1->SetSelected(row);
        StringGrid2->SetSelected(-1);
        StringGrid1->SetFocus();
        focusSelectedGrid();
        return;
    }
    const int64_t startPage = StringGrid2->Tag;
    for (;;) {
        if (int row = findKind(StringGrid2, u"F01"); row >= 0) {
            StringGrid1->SetSelected(-1);
            StringGrid2->SetSelected(row);
            StringGrid2->SetFocus();
            break;
        }
        const int64_t before = StringGrid2->Tag;
        doF12();
        // A page change that cannot move (no menu) would search the same page for ever.
        if (StringGrid2->Tag == startPage || StringGrid2->Tag == before) {
            MessageDlg(u"找不到免費票", TMsgDlgType::mtInformation, mbOK, 0, mbOK);
            break;
        }
    }
    focusSelectedGrid();
}

void TMainForm::StringGridDrawColumnHeader(TObject*, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds)
{
    const float opacity = ScaledLayout1->Opacity();
    Canvas.FillColor = kAzure;
    Canvas.FillRect(Bounds, opacity);
    Canvas.FillColor = TAlphaColors::Black;
    Canvas.FillText(Bounds, Column->Header, false, opacity, TTextAlign::Center, TTextAlign::Center);
}

void TMainForm::StringGridDrawColumnCell(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds,
                                         int Row, const String& Value)
{
    auto* grid = static_cast<TStringGrid*>(Sender);
    const String category = grid->Cells(4, Row);
    Canvas.FontSize = 16;
    const TTextAlign align = Column->Index == 0 ? TTextAlign::Leading : TTextAlign::Trailing;
    if (category == u"免費") {
        Canvas.FillColor = kGreen;
        Canvas.FillText(Bounds, Value, false, 1, align, TTextAlign::Center);
    } else if (category == u"茶葉") {
        Canvas.FillColor = Column->Index == 0 && Pos(u"紅", grid->Cells(0, Row)) > 0 ? kRed : TAlphaColors::Black;
        Canvas.FillText(Bounds, Value, false, 1, align, TTextAlign::Center);
        const String factor = grid->Cells(6, Row);
        if (Column->Index == 1 && !factor.empty()) {
            Canvas.FontSize = 10;
            Canvas.FillColor = kSeaGreen;
            TRectF raised = Bounds;
            raised.Top -= 5;
            Canvas.FillText(raised, factor, false, 1, TTextAlign::Leading, TTextAlign::Leading);
        }
    }
}
