/*
 * Lists today's invoices. getF3 asks the backend for the scope chosen by the radio buttons and
 * keeps an array reply in the data module. showF3 then fills the grid from that array through
 * listTodaysInvoices. The filter edits and the refund and card buttons only call refill, which
 * lists the stored array again without a new request. Enter or a double click on a row opens that
 * invoice through the main form's lookup, without a random code.
 */
#include "reports/F3_Form.h"

#include "counter/Main.h"
#include "reports/ReportRules.h"
#include "reports/ReportScope.h"
#include "services/BackendCall.h"
#include "services/DM.h"
#include "services/Placement.h"

TF3_Form* F3_Form = nullptr;

TF3_Form::TF3_Form()
{
    createComponents();
    FormCreate(this);
}

void TF3_Form::FormCreate(TObject*)
{
    // Routes the grid's key presses to StringGridKeyDown, so that Enter on a row opens its
    // invoice.
    StringGrid1->OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) {
        StringGridKeyDown(s, k, c, sh);
    };
}

void TF3_Form::FormShow(TObject*)
{
    dimSalesWindow();
    // Until its reply is in, the window stands where it last stood over the sales window, or where a
    // dialog of its design size does, not where the screen begins.
    placeOverSalesWindow(this, ScaledLayout1);
    StringGrid1->Hide();
    getF3();
}

void TF3_Form::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
}

void TF3_Form::setBusy(bool busy)
{
    AniIndicator1->SetVisible(busy);
    AniIndicator1->SetEnabled(busy);
}

void TF3_Form::getF3()
{
    SetCaption(u"本日發票明細 " + reportDate());
    const ReportScope scope = reportScope(rbSingleUser->IsChecked());
    labTitle->SetText(scope.title);
    StringColumn6->Header = rbSingleUser->IsChecked() ? u"站台" : u"售票員";
    StringGrid1->UpdateColumns();

    // Each request takes a new number. A reply is ignored when a later request was made meanwhile
    // or the window is no longer visible, so a slow reply cannot overwrite a newer scope.
    const unsigned request = ++latestRequest;
    TRESTDataModule* dm = RESTDataModule;
    BackendCall(u"getF3.php?site=" + EncodeQueryValue(scope.site) + u"&uid=" + EncodeQueryValue(scope.uid))
        .busy([this](bool busy) { setBusy(busy); })
        .handlerFailures(HandlerFailures::allShown)
        .ignoredUnless([this, request] { return request == latestRequest && Visible(); })
        .start([this, dm] {
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"F3取得網路失敗 "));
            std::unique_ptr<TJSONValue> reply = parseReply();
            // The old data is dropped first, so a reply that is no array leaves nothing stored,
            // and refill then does nothing.
            dm->f3Data.reset();
            if (reply && reply->AsArray())
                dm->f3Data = std::move(reply);
            endCallBusy();
            if (dm->f3Data)
                showF3(dm->f3Data->AsArray(), u"", u"");
            else
                MainForm->showInfo(u"F3內容錯誤:" + dm->RESTResponse1->Content());
        });
}

void TF3_Form::showF3(const TJSONArray* data, const String& firstFilter, const String& secondFilter)
{
    StringGrid1->Show();
    Edit1->SetText(firstFilter);
    // The two filter buttons leave what the cashier typed into the second edit.
    if (secondFilter != u"退" && secondFilter != u"刷")
        Edit2->SetText(secondFilter);

    // Both filters go to listTodaysInvoices. Each edit and button sets only one of them and leaves
    // the other empty.
    const InvoiceListing listing = listTodaysInvoices(*data, firstFilter, secondFilter);
    const int rows = static_cast<int>(listing.rows.size());
    StringGrid1->SetRowCount(rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < todayColumnCount; ++col)
            StringGrid1->SetCells(col, row, listing.rows[row][col]);
    StringGrid1->SetSelected(0);

    // Sized to the grid, not to its rows: the grid scrolls.
    showOverSalesWindow(this, ScaledLayout1, static_cast<int>(StringGrid1->Width() + 100),
                        static_cast<int>(StringGrid1->Height() + 178));
    lvTotal->SetText(formatTotal(listing.total));
    StringGrid1->SetFocus();
}

void TF3_Form::refill(const String& firstFilter, const String& secondFilter)
{
    // Works only on the stored reply; before the first usable reply the grid stays as it was.
    const TJSONValue* stored = RESTDataModule->f3Data.get();
    if (stored && stored->AsArray())
        showF3(stored->AsArray(), firstFilter, secondFilter);
}

void TF3_Form::StringGridKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState)
{
    if (Key != vkReturn)
        return;
    const int row = StringGrid1->Selected();
    // Selected is negative when no row is selected, and then Enter does nothing.
    if (row >= 0)
        MainForm->getInvoice(StringGrid1->Cells(todayInvNo, row), u"");
}

void TF3_Form::StringGrid1CellDblClick(TStringColumn*, int Row)
{
    MainForm->getInvoice(StringGrid1->Cells(todayInvNo, Row), u"");
}

void TF3_Form::StringGrid1SelChanged(TObject*)
{
    StringGrid1->SetColumnIndex(-1);
}

void TF3_Form::EditButton1Click(TObject*)
{
    refill(Edit1->Text(), u"");
}

void TF3_Form::EditButton2Click(TObject*)
{
    refill(u"", Edit2->Text());
}

void TF3_Form::moveSelection(uint16_t key)
{
    // Without rows there is nothing to select: Down still takes the cashier into the grid, Up
    // does nothing.
    if (StringGrid1->RowCount() == 0 && key == vkUp)
        return;
    StringGrid1->SetFocus();
    StringGrid1->navigate(key);
}

void TF3_Form::Edit1KeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState)
{
    if (Key == vkReturn)
        EditButton1Click(Edit1);
    else if (Key == vkDown || Key == vkUp)
        moveSelection(Key);
}

void TF3_Form::Edit2KeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState)
{
    if (Key == vkReturn)
        EditButton2Click(Edit2);
    else if (Key == vkDown || Key == vkUp)
        moveSelection(Key);
}

void TF3_Form::btnBackClick(TObject*)
{
    refill(u"", u"退");
}

void TF3_Form::btnCrtClick(TObject*)
{
    refill(u"", u"刷");
}

void TF3_Form::rbSingleUserChange(TObject* Sender)
{
    auto* button = dynamic_cast<TRadioButton*>(Sender);
    // Only a change to checked reloads; a change to unchecked is ignored.
    if (button && button->IsChecked())
        getF3();
}

void TF3_Form::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}
