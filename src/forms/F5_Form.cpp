/*
 * Builds the sales summary window with four lists in a two by two block: cash sales and card sales
 * on top, cash returns and card returns below. A table of places feeds one loop that creates each
 * list's caption, grid and three columns and writes them into the form's fields through the
 * pointers in the table. Under each grid sit a subtotal caption and value, with the cash and card
 * grand totals at the foot. An Esc return button and two view buttons sit over the title.
 */
#include "reports/F5_Form.h"
#include "forms/FormParts.h"

using namespace formparts;

namespace {

constexpr TextStyle kListCaption{14, TAlphaColors::Azure, TTextAlign::Leading};
constexpr TextStyle kSumText{14, TAlphaColors::White, TTextAlign::Trailing};

// Makes a bold, white, right-aligned line of the totals area. With value set, it is a value rather
// than a caption.
TLabel* sumLabel(TControl* parent, const char16_t* name, formparts::Bounds b, const String& text, bool value)
{
    TLabel* l = label(parent, name, b, text, kSumText);
    l->SetFontBold(true);
    // With value set the label loses 3 on its right: lvSum1 at x 222 and 71 wide becomes 68 wide
    // and ends at 290 instead of 293.
    if (value)
        l->SetBounds(b.x, b.y, b.w - 3, b.h);  // the value's right padding of 3
    return l;
}

}  // namespace

void TF5_Form::createComponents()
{
    ScaledLayout1 = dialogFrame(this, u"F5_Form", u"F5_Form", 670, 534, TAlphaColors::Lightcoral,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    labTitle = label(ScaledLayout1, u"labTitle", {0, 0, 670, 49}, u"labTitle", {24, TAlphaColors::Azure});
    labTitle->SetAlign(TAlignLayout::Top);
    // The title's right end and its radio buttons, laid over the title at the same places.
    Layout1 = layout(ScaledLayout1, u"Layout1", {598, 0, 72, 60});
    btnESC = escapeButton(Layout1, u"btnESC", {0, 16, 54, 25}, u"返回", mrOk);
    btnESC->SetFontSize(12);
    labESC = label(Layout1, u"labESC", {0, 43, 54, 15}, u"【ESC】", {12, TAlphaColors::Azure});
    rbSingleUser = viewButton(ScaledLayout1, u"rbSingleUser", {215, 42, 113, 19}, u"售票員售出發票");
    rbSingleUser->SetChecked(true);
    rbSingleUser->OnChange = [this](TObject* s) { rbSiteChange(s); };
    rbSingleSite = viewButton(ScaledLayout1, u"rbSingleSite", {352, 42, 120, 19}, u"站台售出發票");
    rbSingleSite->OnChange = [this](TObject* s) { rbSiteChange(s); };

    // One list of the four: where its grid and caption go, the field pointers that receive the
    // created controls, the names and widths, and its place in the Tab order.
    struct ListPlace {
        TStringGrid** grid;
        const char16_t* gridName;
        float x, y;
        TLabel** caption;
        const char16_t* captionName;
        const char16_t* captionText;
        float captionY, captionWidth;
        float firstWidth;
        TStringColumn **c1, **c2, **c3;
        const char16_t *n1, *n2, *n3;
        int tabOrder;
    };
    // Left lists at x 45, right at x 352; upper grids at y 88 with captions at 70, lower grids at
    // y 297 with captions at 280. The card lists have wider captions and a first column of 91
    // instead of 93.
    const ListPlace lists[] = {
        {&StringGrid1, u"StringGrid1", 45, 88, &labCashSale, u"labCashSale", u"現金售票", 70, 95, 93, &StringColumn1,
         &StringColumn2, &StringColumn3, u"StringColumn1", u"StringColumn2", u"StringColumn3", 3},
        {&StringGrid2, u"StringGrid2", 352, 88, &labCreditSale, u"labCreditSale", u"信用卡(含匯款)售票", 70, 145, 91,
         &StringColumn4, &StringColumn5, &StringColumn6, u"StringColumn4", u"StringColumn5", u"StringColumn6", 2},
        {&StringGrid3, u"StringGrid3", 45, 297, &labCashBack, u"labCashBack", u"現金退票", 280, 95, 93, &StringColumn7,
         &StringColumn8, &StringColumn9, u"StringColumn7", u"StringColumn8", u"StringColumn9", 1},
        {&StringGrid4, u"StringGrid4", 352, 297, &labCreditBack, u"labCreditBack", u"信用卡(含匯款)退票", 280, 145, 91,
         &StringColumn10, &StringColumn11, &StringColumn12, u"StringColumn10", u"StringColumn11", u"StringColumn12", 0},
    };
    for (const ListPlace& p : lists) {
        *p.caption =
            label(ScaledLayout1, p.captionName, {p.x, p.captionY, p.captionWidth, 17}, p.captionText, kListCaption);
        auto* grid = new TStringGrid(ScaledLayout1);
        *p.grid = grid;
        grid->Name = p.gridName;
        grid->SetBounds(p.x, p.y, 269, 164);
        grid->SetRowHeight(21);
        grid->KeyboardNavigation = true;
        // Tab orders run 3, 2, 1, 0 in table order. Only the cash sales grid, order 3, is a Tab
        // stop, so Tab never lands on the other three.
        grid->TabOrder = p.tabOrder;
        grid->TabStop = p.tabOrder == 3;
        *p.c1 = grid->AddColumn(p.n1, u"發票號碼", p.firstWidth, true, TTextAlign::Leading);
        *p.c2 = grid->AddColumn(p.n2, u"統編", 83, true, TTextAlign::Leading);
        *p.c3 = grid->AddColumn(p.n3, u"金額", 71, true, TTextAlign::Trailing);
        // Every grid opens with ten rows.
        grid->SetRowCount(10);
        // All four grids share one selection handler and one double-click handler.
        grid->OnSelChanged = [this](TObject* s) { StringGridSelChanged(s); };
        grid->OnCellDblClick = [this](TStringColumn* c, int r) { StringGridCellDblClick(c, r); };
    }

    // Subtotals sit under the upper grids at y 256 and under the lower grids at y 464. The cash
    // total sits on the left and the card total on the right, at y 489.
    labSum1 = sumLabel(ScaledLayout1, u"labSum1", {153, 256, 71, 17}, u"小計", false);
    lvSum1 = sumLabel(ScaledLayout1, u"lvSum1", {222, 256, 71, 17}, u"", true);
    labSum2 = sumLabel(ScaledLayout1, u"labSum2", {458, 256, 71, 17}, u"小計", false);
    lvSum2 = sumLabel(ScaledLayout1, u"lvSum2", {527, 256, 71, 17}, u"", true);
    labSum3 = sumLabel(ScaledLayout1, u"labSum3", {153, 464, 71, 17}, u"小計", false);
    lvSum3 = sumLabel(ScaledLayout1, u"lvSum3", {222, 464, 71, 17}, u"", true);
    labSum4 = sumLabel(ScaledLayout1, u"labSum4", {458, 464, 71, 17}, u"小計", false);
    lvSum4 = sumLabel(ScaledLayout1, u"lvSum4", {527, 464, 71, 17}, u"", true);
    labCashTot = sumLabel(ScaledLayout1, u"labCashTot", {128, 489, 96, 17}, u"現金銷售合計", false);
    lvCashTot = sumLabel(ScaledLayout1, u"lvCashTot", {222, 489, 71, 17}, u"", true);
    labCreditTot = sumLabel(ScaledLayout1, u"labCreditTot", {376, 489, 153, 17}, u"信用卡(含匯款)合計", false);
    lvCreditTot = sumLabel(ScaledLayout1, u"lvCreditTot", {527, 489, 71, 17}, u"", true);

    AniIndicator1 = busyIndicator(ScaledLayout1, 50);
}
