/*
 * Requests the sales invoice statistics of the cashier or of the site and fills the four grids,
 * their subtotals and the cash and card totals. getF5 runs when the window shows and when a radio
 * button becomes checked. The parsed reply is kept in the data module's f5Data, and ReportRules
 * turns it into rows and totals. Each column carries its grid, so one handler for Enter and one
 * for double-click serve all four grids, and both open the row's invoice through the sales window.
 */
#include "reports/F5_Form.h"

#include "counter/Main.h"
#include "reports/ReportRules.h"
#include "reports/ReportScope.h"
#include "services/BackendCall.h"
#include "services/DM.h"
#include "services/Placement.h"

TF5_Form* F5_Form = nullptr;

TF5_Form::TF5_Form()
{
    createComponents();
    FormCreate(this);
}

void TF5_Form::FormCreate(TObject*)
{
    // The double-click handler receives only the column and the row, so each column's TagObject
    // points back to its grid. The key handler is shared and takes its grid from Sender.
    for (TStringGrid* grid : grids()) {
        grid->OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) {
            StringGridKeyDown(s, k, c, sh);
        };
        for (int col = 0; col < grid->ColumnCount(); ++col)
            grid->Columns(col)->TagObject = grid;
    }
}

void TF5_Form::FormShow(TObject*)
{
    dimSalesWindow();
    // Until its reply is in, the window stands where its fill puts it, at the size it has now: where
    // it stood last, or at its design size over the sales window, not where the screen begins.
    placeOverSalesWindow(this, ScaledLayout1, -10);
    getF5();
}

void TF5_Form::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
}

void TF5_Form::setBusy(bool busy)
{
    AniIndicator1->SetVisible(busy);
    AniIndicator1->SetEnabled(busy);
}

void TF5_Form::getF5()
{
    SetCaption(u"銷售發票統計 " + reportDate());
    const ReportScope scope = reportScope(rbSingleUser->IsChecked());
    labTitle->SetText(scope.title);

    // Counting up before the call makes the ignoredUnless check of every earlier request fail:
    // after two quick switches of the radio buttons, only the second reply fills the grids.
    const unsigned request = ++latestRequest;
    TRESTDataModule* dm = RESTDataModule;
    BackendCall(u"getF5_new.php?site=" + EncodeQueryValue(scope.site) + u"&uid=" + EncodeQueryValue(scope.uid))
        .busy([this](bool busy) { setBusy(busy); })
        .handlerFailures(HandlerFailures::allShown)
        .ignoredUnless([this, request] { return request == latestRequest && Visible(); })
        .start([this, dm] {
            // A status other than 200 is thrown as an Exception, which allShown turns into a
            // message box instead of a fill.
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"選單取得網路失敗 "));
            std::unique_ptr<TJSONValue> reply = parseReply();
            // Clearing first means a reply that does not parse, or is no array, leaves f5Data
            // empty and shows the message, not the previous statistics.
            dm->f5Data.reset();
            if (reply && reply->AsArray())
                dm->f5Data = std::move(reply);
            // The indicator goes off before the fill or the message, not only when the handler
            // returns.
            endCallBusy();
            if (!dm->f5Data)
                MainForm->showInfo(u"jsonF5連網失敗");
            else
                showF5(dm->f5Data->AsArray());
        });
}

void TF5_Form::showF5(const TJSONArray* data)
{
    const std::optional<SalesInvoiceStatistics> statistics = readSalesInvoiceStatistics(*data);
    if (!statistics) {
        // Filling the lists before the faulty one would leave totals that contradict them.
        MainForm->showInfo(u"F5內容錯誤");
        return;
    }
    // Same order as the statistics' lists: cash sales, card sales, cash refunds, card refunds.
    TLabel* subtotals[] = {lvSum1, lvSum2, lvSum3, lvSum4};
    for (int k = 0; k < 4; ++k) {
        TStringGrid* grid = grids()[k];
        const StatisticsList& list = statistics->lists[k];
        const int rows = static_cast<int>(list.rows.size());
        // The row count follows the list, so a shorter reply drops the rows of the previous fill.
        // An empty list leaves an empty grid and a subtotal of 0.
        grid->SetRowCount(rows);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < 3; ++col)
                grid->SetCells(col, row, list.rows[row][col]);
        subtotals[k]->SetText(formatTotal(list.subtotal));
    }
    lvCashTot->SetText(formatTotal(statistics->cash));
    lvCreditTot->SetText(formatTotal(statistics->card));

    showOverSalesWindow(this, ScaledLayout1, 670, 534, -10);
    dimSalesWindow();
}

void TF5_Form::openInvoice(TStringGrid* grid, int row)
{
    // A row that does not exist gives an empty number, sent as it stands.
    const String invNo = row >= 0 && row < grid->RowCount() ? grid->Cells(0, row) : String();
    MainForm->getInvoice(invNo, u"");
}

void TF5_Form::StringGridKeyDown(TObject* Sender, uint16_t& Key, char16_t&, TShiftState)
{
    if (Key != vkReturn)
        return;
    auto* grid = static_cast<TStringGrid*>(Sender);
    // A selection outside 0 to RowCount-1 reaches openInvoice and sends an empty number.
    openInvoice(grid, grid->Selected());
}

void TF5_Form::StringGridCellDblClick(TStringColumn* Column, int Row)
{
    openInvoice(static_cast<TStringGrid*>(Column->TagObject), Row);
}

void TF5_Form::StringGridSelChanged(TObject* Sender)
{
    // Every change of selection resets the column index to -1, so no single column stays selected
    // as the row moves.
    static_cast<TStringGrid*>(Sender)->SetColumnIndex(-1);
}

void TF5_Form::rbSiteChange(TObject* Sender)
{
    // A switch unchecks one button and checks the other. Only the checked one requests, so each
    // switch gives one request.
    auto* button = dynamic_cast<TRadioButton*>(Sender);
    if (button && button->IsChecked())
        getF5();
}

void TF5_Form::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}
