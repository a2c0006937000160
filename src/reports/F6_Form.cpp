/*
 * Requests the sales amount table of the cashier or of the site and lays it into one grid of
 * twelve fixed columns. The grid stays hidden from the request until showF6 has filled it and
 * sized the window to the table. Each cell is painted from the plan that amountCellPaint gives for
 * its column, row and text. Arrow and page keys scroll the grid when the table is taller than the
 * screen. Stale replies are dropped through latestRequest, as in the other report windows.
 */
#include "reports/F6_Form.h"

#include "counter/Main.h"
#include "reports/ReportRules.h"
#include "reports/ReportScope.h"
#include "services/BackendCall.h"
#include "services/DM.h"
#include "services/Placement.h"

TF6_Form* F6_Form = nullptr;

namespace {

// Each reply row must hold at least this many values: amountTableCell raises the array's index
// failure for a shorter row.
constexpr int kColumns = 12;
constexpr float kRowHeight = 22;
// Room around the grid: 50 left, right and below, the title and the radio buttons above.
constexpr float kSideRoom = 100;
constexpr float kHeightRoom = 130;

}  // namespace

TF6_Form::TF6_Form()
{
    createComponents();
    FormCreate(this);
}

void TF6_Form::FormCreate(TObject*)
{
    // The cells are painted on their whole rectangles: the columns have no padding.
    StringGrid1->ClearColumns();
    for (int col = 0; col < kColumns; ++col) {
        auto* column = new TStringColumn();
        // Columns 0 and 1 are 30 wide, column 11 is 60 and the nine between are 50, so the table
        // is 30+30+450+60 = 570 wide.
        column->Width = col <= 1 ? 30 : col == 11 ? 60 : 50;
        column->Padding = TBounds{0, 0, 0, 0};
        StringGrid1->AddObject(column);
    }
    // With the data module's Tag at 2, columns 3 to 6 get width 0. amountCellPaint then leaves
    // their header fill unpainted, and showF6 sums a width of 570 − 200 = 370.
    if (RESTDataModule->Tag == 2) {
        for (int col = 3; col <= 6; ++col)
            StringGrid1->Columns(col)->Width = 0;
        StringGrid1->UpdateColumns();
    }
}

void TF6_Form::FormShow(TObject*)
{
    dimSalesWindow();
    // Until its reply is in, the window stands over the sales window at the size it has now (its
    // design size, or the size of its last table), not where the screen begins.
    placeOverSalesWindow(this, ScaledLayout1);
    getF6();
}

void TF6_Form::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
}

void TF6_Form::FormKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState Shift)
{
    // Only unmodified keys scroll. Setting Key to 0 consumes the key once the grid has scrolled.
    if (Shift != 0)
        return;
    switch (Key) {
    case vkUp:
    case vkDown:
    case vkPrior:
    case vkNext:
    case vkHome:
    case vkEnd:
        StringGrid1->scroll(Key);
        Key = 0;
        break;
    default: break;
    }
}

void TF6_Form::setBusy(bool busy)
{
    AniIndicator1->SetVisible(busy);
    AniIndicator1->SetEnabled(busy);
}

void TF6_Form::getF6()
{
    SetCaption(u"銷售金額統計表 " + reportDate());
    const ReportScope scope = reportScope(rbSingleUser->IsChecked());
    labTitle->SetText(scope.title);
    // The grid stays hidden while the request runs, so the previous table is not shown under the
    // new title. A failed reply leaves it hidden.
    StringGrid1->Hide();

    // Counting up before the call makes every earlier request's reply fail its ignoredUnless
    // check.
    const unsigned request = ++latestRequest;
    TRESTDataModule* dm = RESTDataModule;
    BackendCall call(u"getF6.php?seller=" + EncodeQueryValue(scope.uid) + u"&site=" + EncodeQueryValue(scope.site));
    call.busy([this](bool busy) { setBusy(busy); })
        .handlerFailures(HandlerFailures::allShown)
        .ignoredUnless([this, request] { return request == latestRequest && Visible(); })
        .start([this, dm] {
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"選單取得網路失敗 "));
            std::unique_ptr<TJSONValue> reply = parseReply();
            // Clearing first means a reply that does not parse, or is no array, shows the message
            // rather than the previous table.
            dm->f6Data.reset();
            if (reply && reply->AsArray())
                dm->f6Data = std::move(reply);
            endCallBusy();
            if (dm->f6Data)
                showF6(dm->f6Data->AsArray());
            else
                MainForm->showInfo(u"jsonF6連網失敗");
        });
}

void TF6_Form::showF6(const TJSONArray* data)
{
    // The reply's own two header rows count among these rows.
    const int rows = data->Count();
    StringGrid1->SetRowCount(rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < kColumns; ++col)
            StringGrid1->SetCells(col, row, amountTableCell(data->Items(row), col));
    StringGrid1->HideScrollBars();

    float width = 0;
    for (int col = 0; col < kColumns; ++col)
        width += StringGrid1->Columns(col)->Width;
    // For example, 20 rows give a height of 440, and the window becomes 570 + 100 = 670 wide and
    // 440 + 130 = 570 high.
    float height = kRowHeight * rows;
    const double scale = salesWindowScale();

    // A table taller than the screen keeps its rows within reach: the window stops at the
    // height the screen offers and the grid scrolls.
    const int frame = FormHeight() - ClientHeight();
    const int available = Screen::WorkAreaHeight() - frame;
    // Worked example at scale 1.5 with 900 available: 20 rows need 570 × 1.5 = 855 and fit. 40
    // rows need 1010 × 1.5 = 1515, so the height becomes int(900 / 1.5) − 130 = 470. The scale > 0
    // test keeps the division from dividing by zero.
    if (static_cast<int>(scale * static_cast<int>(height + kHeightRoom)) > available && scale > 0) {
        height = std::max(0.0f, static_cast<float>(static_cast<int>(available / scale)) - kHeightRoom);
        StringGrid1->SetShowScrollBars(true);
        // The scroll bar gets its own width, so the columns keep theirs.
        width += StringGrid1->ScrollBarWidth();
    }
    // The grid sits 50 from the left and 80 from the top, below the title and the radio buttons.
    // That leaves 50 on the right and 50 below within the room constants.
    StringGrid1->SetBounds(50, 80, width, height);
    showOverSalesWindow(this, ScaledLayout1, static_cast<int>(width + kSideRoom),
                        static_cast<int>(height + kHeightRoom));
    StringGrid1->Show();
}

void TF6_Form::StringGrid1DrawColumnCell(TObject*, TCanvas& Canvas, TStringColumn* Column, const TRectF& Bounds,
                                         int Row, const String& Value)
{
    Canvas.FontSize = 12;
    Canvas.StrokeColor = TAlphaColors::Azure;
    Canvas.StrokeThickness = 1;
    // All colours, rectangles, alignments and borders come from amountCellPaint. Only the font
    // size, stroke thickness and initial stroke colour are fixed here.
    const AmountCellPaint paint = amountCellPaint(Column->Index, Row, Value, Column->Width, Bounds);
    if (paint.filled) {
        Canvas.FillColor = paint.fillColor;
        Canvas.FillRect(paint.fillRect, 1);
    }
    Canvas.FontBold = paint.bold;
    Canvas.FillColor = paint.textColor;
    Canvas.FillText(paint.textRect, Value, false, 1, paint.horizontal, paint.vertical);
    Canvas.StrokeColor = paint.borderColor;
    // Borders are drawn last, over the fill and the text.
    Canvas.DrawRectSides(Bounds, 1, paint.borders);
}

void TF6_Form::rbSingleUserChange(TObject* Sender)
{
    auto* button = dynamic_cast<TRadioButton*>(Sender);
    // Only the button that becomes checked requests, so one switch gives one request.
    if (button && button->IsChecked())
        getF6();
}

void TF6_Form::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}
