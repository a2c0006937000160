/*
 * Builds a 550 by 322 invoice dialog. Caption and value label pairs run down the left, a grid of
 * item rows sits at the upper right, and a total line and a voided notice with its detail line
 * come below. Four buttons along the bottom each end the dialog with a modal result of its own.
 * The labels start with sample texts, and a timer is created switched off. Show, close and
 * key-down events, the key label's double click and the timer's ticks each go to a handler of the
 * form.
 */
#include "refund/InvoiceForm.h"
#include "forms/FormParts.h"
#include "services/ModalResults.h"

using namespace formparts;

namespace {

const TextStyle kText{16, TAlphaColors::Azure, TTextAlign::Leading};
const TextStyle kLarge{18, TAlphaColors::Azure, TTextAlign::Leading};

// Places an 80 by 33 button with font size 16 on the top row of parent at x; it takes no focus, so
// clicking it leaves the keyboard focus where it was.
TButton* actionButton(TControl* parent, const char16_t* name, float x, const String& text, int modalResult)
{
    auto* b = button(parent, name, {x, 1, 80, 33}, text, 16);
    b->ModalResult = modalResult;
    b->SetCanFocus(false);
    return b;
}

}  // namespace

void TInvoiceForm::createComponents()
{
    ScaledLayout1 = dialogFrame(this, u"InvoiceForm", u"列印發票", 550, 322, TAlphaColors::Seagreen,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { FormKeyDown(s, k, c, sh); };

    Label1 = label(ScaledLayout1, u"Label1", {32, 32, 17, 17}, u"🔑", {16, std::nullopt, TTextAlign::Leading});
    // Hit testing is turned on so this label can receive the double click wired below.
    Label1->SetHitTest(true);
    Label1->OnDblClick = [this](TObject* s) { Label1DblClick(s); };
    lvDateTime = label(ScaledLayout1, u"lvDateTime", {48, 32, 161, 17}, u"2020-01-01 00:00:00", kText);
    // The time is one line, as wide as its text: with the fonts at hand its design width would
    // cut the seconds off.
    lvDateTime->SetAutoSize(true);
    labInvNo = label(ScaledLayout1, u"labInvNo", {32, 63, 81, 17}, u"發票號碼:", kText);
    lvInvNo = label(ScaledLayout1, u"lvInvNo", {106, 60, 120, 22}, u"AB12345678", kText);
    labSN_Carrier = label(ScaledLayout1, u"labSN_Carrier", {32, 95, 81, 17}, u"統一編號:", kText);
    lvSN_Carrier = label(ScaledLayout1, u"lvSN_Carrier", {106, 95, 120, 17}, u"12345678", kText);
    labSite_User = label(ScaledLayout1, u"labSite_User", {32, 126, 81, 17}, u"站台人員:", kText);
    lvSite_User = label(ScaledLayout1, u"lvSite_User", {106, 126, 120, 17}, u"71 1001", kText);
    labRND = label(ScaledLayout1, u"labRND", {32, 158, 81, 17}, u"隨  機  碼:", kText);
    lvRND = label(ScaledLayout1, u"lvRND", {106, 158, 120, 17}, u"0000", kText);

    StringGrid1 = new TStringGrid(ScaledLayout1);
    StringGrid1->Name = u"StringGrid1";
    StringGrid1->SetBounds(227, 24, 302, 159);
    // The grid is for display only: it takes no hits, no focus and no tab stop. Its four columns
    // add up to 276 of its 302 width.
    StringGrid1->SetHitTest(false);
    StringGrid1->SetCanFocus(false);
    StringGrid1->TabStop = false;
    StringGrid1->SetFontSize(14);
    StringGrid1->SetRowHeight(22);
    StringColumn1 = StringGrid1->AddColumn(u"StringColumn1", u"品項", 127, true, TTextAlign::Leading);
    StringColumn2 = StringGrid1->AddColumn(u"StringColumn2", u"單價", 58, true, TTextAlign::Trailing);
    StringColumn3 = StringGrid1->AddColumn(u"StringColumn3", u"數量", 40, true, TTextAlign::Trailing);
    StringColumn4 = StringGrid1->AddColumn(u"StringColumn4", u"金額", 51, true, TTextAlign::Trailing);

    labTotal = label(ScaledLayout1, u"labTotal", {240, 191, 44, 17}, u"總計", kLarge);
    lvTotal = label(ScaledLayout1, u"lvTotal", {283, 191, 91, 17}, u"0", kLarge);
    lvCrType = label(ScaledLayout1, u"lvCrType", {376, 191, 166, 17}, u"現金", kLarge);
    // The voided notice shares the total's row, to the left of it, in bold yellow.
    lvIsBack = label(ScaledLayout1, u"lvIsBack", {50, 191, 135, 17}, u"本發票已作廢",
                     {18, TAlphaColors::Yellow, TTextAlign::Center});
    lvIsBack->SetFontBold(true);
    lvBkDetail =
        label(ScaledLayout1, u"lvBkDetail", {8, 208, 224, 17}, u"", {14, TAlphaColors::Azure, TTextAlign::Center});

    Layout1 = layout(ScaledLayout1, u"Layout1", {50, 231, 450, 58});
    btnOK = actionButton(Layout1, u"btnOK", 0, u"確定退票", mrOk);
    btnP = actionButton(Layout1, u"btnP", 123, u"重印", mrReprint);
    btnCancel = actionButton(Layout1, u"btnCancel", 246, u"返回", mrCancel);
    // Only the return button is marked Cancel, and none of the four is marked Default here.
    btnCancel->Cancel = true;
    btnQ = actionButton(Layout1, u"btnQ", 370, u"改刷卡", mrChangeToCard);
    labOK = label(Layout1, u"labOK", {0, 42, 80, 17}, u"【ENTER】", kKeyHint);
    labP = label(Layout1, u"labP", {123, 42, 80, 17}, u"【P】", kKeyHint);
    labCancel = label(Layout1, u"labCancel", {246, 42, 80, 17}, u"【ESC】", kKeyHint);
    labQ = label(Layout1, u"labQ", {370, 42, 80, 17}, u"【Q】", kKeyHint);

    // The timer starts disabled, and nothing in this file enables it or sets its interval.
    Timer1 = Own(new TTimer());
    Timer1->Name = u"Timer1";
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}
