// The sales window's keyboard commands, its buttons, the moves across the two grids and the
// painting of the grids.

#include <span>

#include "counter/Main.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Dialogs.h"
#include "reports/F10_Form.h"
#include "reports/F3_Form.h"
#include "reports/F5_Form.h"
#include "reports/F6_Form.h"
#include "services/DM.h"

// One command of the sales window: the key that runs it, the button that runs it too, the
// operation, and whether it waits while the current invoice is in someone's hands.
struct TMainForm::Command {
    // When a command must not start while a sale call or a lookup works on the current invoice:
    // the issuing commands would take the number of the sale before, and the refund entry would
    // replace the invoice under the call. F11 never waits here: its tea discount does not touch
    // the invoice, and a batch preset on it waits where presets start (runPresetByCaption).
    enum class Waits { never, always };

    uint16_t key;
    TShiftState shift;  // modifiers that must be held as well; others do not matter
    bool onRelease;     // Tab runs when released: the form moves the focus on its press
    TButton* TMainForm::*button;
    void (TMainForm::*run)();
    Waits waits;
};

std::span<const TMainForm::Command> TMainForm::commands()
{
    using W = Command::Waits;
    static const Command table[] = {
        {vkReturn, 0, false, nullptr, &TMainForm::doEnter, W::never},
        {vkEscape, 0, false, &TMainForm::btnESC, &TMainForm::doESC, W::always},
        {vkTab, 0, true, &TMainForm::btnTAB, &TMainForm::doTAB, W::never},
        {'X', ssCtrl, false, &TMainForm::btnCutPaper, &TMainForm::doCutPaper, W::never},
        {vkF1, 0, false, &TMainForm::btnF1, &TMainForm::doF1, W::always},
        {vkF2, 0, false, &TMainForm::btnF2, &TMainForm::doF2, W::always},
        {vkF3, 0, false, &TMainForm::btnF3, &TMainForm::doF3, W::never},
        {vkF4, 0, false, &TMainForm::btnF4, &TMainForm::doF4, W::never},
        {vkF5, 0, false, &TMainForm::btnF5, &TMainForm::doF5, W::never},
        {vkF6, 0, false, &TMainForm::btnF6, &TMainForm::doF6, W::never},
        {vkF7, 0, false, &TMainForm::btnF7, &TMainForm::doF7, W::never},
        {vkF8, 0, false, &TMainForm::btnF8, &TMainForm::doF8, W::always},
        {vkF9, 0, false, &TMainForm::btnF9, &TMainForm::doF9, W::never},
        {vkF10, 0, false, &TMainForm::btnF10, &TMainForm::doF10, W::never},
        {vkF11, 0, false, &TMainForm::btnF11, &TMainForm::doF11, W::never},
        {vkF12, 0, false, &TMainForm::btnF12, &TMainForm::doF12, W::never},
    };
    return table;
}

void TMainForm::bindCommands()
{
    for (const Command& command : commands())
        if (command.button)
            (this->*command.button)->OnClick = [this, &command](TObject*) { runCommand(command); };
    rectDisc->OnClick = [this](TObject* s) { rectDiscClick(s); };
}

void TMainForm::runCommand(const Command& command)
{
    if (command.waits == Command::Waits::always && invoiceInUse()) {
        focusSelectedGrid();
        return;
    }
    (this->*command.run)();
}

bool TMainForm::runKeyCommand(uint16_t key, TShiftState shift, bool released)
{
    for (const Command& command : commands()) {
        if (command.key == key && command.onRelease == released && (shift & command.shift) == command.shift) {
            runCommand(command);
            return true;
        }
    }
    return false;
}

void TMainForm::showReport(TForm* report)
{
    report->ShowModal();
    focusSelectedGrid();
}

void TMainForm::doF3()
{
    showReport(F3_Form);
}

void TMainForm::doF5()
{
    showReport(F5_Form);
}

void TMainForm::doF6()
{
    showReport(F6_Form);
}

void TMainForm::FormKeyUp(TObject*, uint16_t& Key, char16_t&, TShiftState Shift)
{
    runKeyCommand(Key, Shift, true);
}

void TMainForm::StringGridKeyDown(TObject* Sender, uint16_t& Key, char16_t&, TShiftState Shift)
{
    auto* grid = static_cast<TStringGrid*>(Sender);
    switch (Key) {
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
    default: runKeyCommand(Key, Shift, false); break;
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
        if (grid->Cells(orderKindId, row) == id)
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
    Canvas.FillColor = TAlphaColors::Azure;
    Canvas.FillRect(Bounds, opacity);
    Canvas.FillColor = TAlphaColors::Black;
    Canvas.FillText(Bounds, Column->Header, false, opacity, TTextAlign::Center, TTextAlign::Center);
}

void TMainForm::StringGridDrawColumnCell(TObject* Sender, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds,
                                         int Row, const String& Value)
{
    auto* grid = static_cast<TStringGrid*>(Sender);
    const String category = grid->Cells(orderCategory, Row);
    Canvas.FontSize = 16;
    const TTextAlign align = Column->Index == orderName ? TTextAlign::Leading : TTextAlign::Trailing;
    if (category == u"免費") {
        Canvas.FillColor = TAlphaColors::Green;
        Canvas.FillText(Bounds, Value, false, 1, align, TTextAlign::Center);
    } else if (category == u"茶葉") {
        const bool redTea = Column->Index == orderName && Pos(u"紅", grid->Cells(orderName, Row)) > 0;
        Canvas.FillColor = redTea ? TAlphaColors::Red : TAlphaColors::Black;
        Canvas.FillText(Bounds, Value, false, 1, align, TTextAlign::Center);
        const String factor = grid->Cells(orderFactor, Row);
        if (Column->Index == orderUnitPrice && !factor.empty()) {
            Canvas.FontSize = 10;
            Canvas.FillColor = TAlphaColors::Seagreen;
            TRectF raised = Bounds;
            raised.Top -= 5;
            Canvas.FillText(raised, factor, false, 1, TTextAlign::Leading, TTextAlign::Leading);
        }
    }
}
