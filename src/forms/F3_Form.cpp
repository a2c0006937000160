/*
 * Builds the invoice search window. A grid lists each invoice's time, number, tax id, carrier or
 * donation code, amount, cashier, print mark and note. Above it sit two search edits, one for a
 * tax id, carrier or donation code and one for the last four card digits. Each edit has a search
 * button inside its right end, with two small buttons beside the second edit. Two view buttons
 * choose between the cashier's and the site's invoices, and Esc closes the window with mrOk.
 */
#include "reports/F3_Form.h"
#include "forms/FormParts.h"

using namespace formparts;

namespace {

constexpr TextStyle kAzureText{12, TAlphaColors::Azure, TTextAlign::Leading};

// The search button inside the right end of an edit.
TButton* searchButton(TEdit* edit, const char16_t* name, float editWidth)
{
    // The button is 28 wide and starts 30 before the edit's right end, leaving a margin of 2. For
    // Edit1, 151 wide, it sits at x 121; for Edit2, 76 wide, at x 46.
    TButton* b = button(edit, name, {editWidth - 30, 2, 28, 18}, u"🔍", 10);
    // It cannot take the focus, so a click does not draw the focus away from the edit.
    b->SetCanFocus(false);
    return b;
}

}  // namespace

void TF3_Form::createComponents()
{
    // With an empty caption, dialogFrame leaves the form's caption as it was.
    ScaledLayout1 = dialogFrame(this, u"F3_Form", u"", 670, 500, TAlphaColors::Lightcoral,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    labTitle = label(ScaledLayout1, u"labTitle", {0, 0, 670, 56}, u"labTitle", {24, TAlphaColors::Azure});
    labTitle->SetAlign(TAlignLayout::Top);

    btnOK = escapeButton(ScaledLayout1, u"btnOK", {600, 16, 54, 25}, u"返回", mrOk);
    btnOK->SetFontSize(12);
    labOK = label(ScaledLayout1, u"labOK", {587, 43, 80, 17}, u"【ESC】", {12, TAlphaColors::Azure});

    StringGrid1 = new TStringGrid(ScaledLayout1);
    StringGrid1->Name = u"StringGrid1";
    StringGrid1->SetBounds(50, 128, 570, 317);
    StringGrid1->SetRowHeight(21);
    StringGrid1->KeyboardNavigation = true;
    // Tab runs from the grid to Edit1 and then to Edit2. Every button here stays out of the Tab
    // order, as button() makes it.
    StringGrid1->TabOrder = 0;
    StringColumn1 = StringGrid1->AddColumn(u"StringColumn1", u"時間", 55, true, TTextAlign::Center);
    StringColumn2 = StringGrid1->AddColumn(u"StringColumn2", u"發票號碼", 89, true, TTextAlign::Center);
    StringColumn3 = StringGrid1->AddColumn(u"StringColumn3", u"統編", 71, true, TTextAlign::Center);
    StringColumn4 = StringGrid1->AddColumn(u"StringColumn4", u"載具/捐贈碼", 79, true, TTextAlign::Center);
    StringColumn5 = StringGrid1->AddColumn(u"StringColumn5", u"金額", 65, true, TTextAlign::Trailing);
    StringColumn6 = StringGrid1->AddColumn(u"StringColumn6", u"售票員", 48, true, TTextAlign::Center);
    StringColumn7 = StringGrid1->AddColumn(u"StringColumn7", u"列印", 31, true, TTextAlign::Center);
    StringColumn8 = StringGrid1->AddColumn(u"StringColumn8", u"備註", 104, true, TTextAlign::Leading);
    // A change of selection and a double-click on a cell each go to their own handler, which
    // receives the column and row.
    StringGrid1->OnSelChanged = [this](TObject* s) { StringGrid1SelChanged(s); };
    StringGrid1->OnCellDblClick = [this](TStringColumn* c, int r) { StringGrid1CellDblClick(c, r); };

    Label1 = label(ScaledLayout1, u"Label1", {198, 85, 169, 17}, u"可查[統編][載具][捐贈碼]", kAzureText);
    Edit1 = edit(ScaledLayout1, u"Edit1", {198, 102, 151, 22}, 12);
    Edit1->TabOrder = 1;
    // Key presses in each edit go to a handler of that edit, apart from its search button's click
    // handler.
    Edit1->OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { Edit1KeyDown(s, k, c, sh); };
    EditButton1 = searchButton(Edit1, u"EditButton1", 151);
    EditButton1->OnClick = [this](TObject* s) { EditButton1Click(s); };

    Label2 = label(ScaledLayout1, u"Label2", {544, 85, 65, 17}, u"[刷卡後4碼]", kAzureText);
    Edit2 = edit(ScaledLayout1, u"Edit2", {544, 102, 76, 22}, 12);
    Edit2->TabOrder = 2;
    Edit2->OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { Edit2KeyDown(s, k, c, sh); };
    EditButton2 = searchButton(Edit2, u"EditButton2", 76);
    EditButton2->OnClick = [this](TObject* s) { EditButton2Click(s); };

    btnBack = button(ScaledLayout1, u"btnBack", {496, 104, 20, 18}, u"退", 12);
    btnBack->OnClick = [this](TObject* s) { btnBackClick(s); };
    btnCrt = button(ScaledLayout1, u"btnCrt", {520, 104, 20, 18}, u"刷", 12);
    btnCrt->OnClick = [this](TObject* s) { btnCrtClick(s); };

    AniIndicator1 = busyIndicator(ScaledLayout1, 50);

    labTotal =
        label(ScaledLayout1, u"labTotal", {294, 451, 44, 17}, u"總計", {18, TAlphaColors::Azure, TTextAlign::Leading});
    lvTotal =
        label(ScaledLayout1, u"lvTotal", {319, 451, 95, 17}, u"", {18, TAlphaColors::Azure, TTextAlign::Trailing});

    // Both view buttons share one change handler. The cashier's view is checked when the window
    // opens.
    rbSingleUser = viewButton(ScaledLayout1, u"rbSingleUser", {56, 59, 113, 19}, u"售票員售出發票");
    rbSingleUser->SetChecked(true);
    rbSingleUser->OnChange = [this](TObject* s) { rbSingleUserChange(s); };
    rbSingleSite = viewButton(ScaledLayout1, u"rbSingleSite", {193, 59, 120, 19}, u"站台售出發票");
    rbSingleSite->OnChange = [this](TObject* s) { rbSingleUserChange(s); };
}
