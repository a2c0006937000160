/*
 * Builds the main sales window from an 800 by 600 design. A steel-blue rectangle and a scaled
 * layout cover the whole form, with header labels, two identical ten-row order grids side by side,
 * and read-only invoice and buyer fields. Total labels, a hidden discount badge and a strip of
 * fifteen function-key buttons along the bottom follow. Both grids feed one set of handlers, and
 * each handler receives the grid that raised the event as sender. A clock timer ticks every second
 * from creation, and bindCommands runs last.
 */
#include "counter/Main.h"
#include "forms/FormParts.h"

using namespace formparts;

namespace {

// Text styles shared by the labels below: size, colour and alignment.
const TextStyle kTitle{24, TAlphaColors::White, TTextAlign::Center};
const TextStyle kInfo{14, TAlphaColors::White, TTextAlign::Leading};
const TextStyle kInfoRight{14, TAlphaColors::White, TTextAlign::Trailing};
const TextStyle kCaption{16, TAlphaColors::White, TTextAlign::Leading};
const TextStyle kTotal{20, TAlphaColors::White, TTextAlign::Trailing};

// The buyer fields and totals are filled by the sale, never typed into.
TEdit* makeField(TControl* parent, const char16_t* name, Bounds bounds)
{
    auto* e = edit(parent, name, bounds, 16);
    e->SetEnabled(false);
    e->SetCanFocus(false);
    return e;
}

// Makes a 368 by 305 grid at x, y with ten rows of 27 and writes each column into cols at its
// OrderColumn index, so cols needs orderColumnCount slots. base keeps the two grids' column names
// apart: base 2 gives StringColumn21 to StringColumn27. The first four columns, 361 wide together,
// fit inside the grid; the last three pass false where the first four pass true.
TStringGrid* makeGrid(TControl* parent, const char16_t* name, float x, float y, TStringColumn** cols, int base)
{
    auto* g = new TStringGrid(parent);
    g->Name = name;
    g->SetBounds(x, y, 368, 305);
    g->SetFontSize(16);
    g->SetRowHeight(27);
    g->SetRowCount(10);
    const String b = IntToStr(base);
    // Added in the order of OrderColumn, which gives every column its index.
    cols[orderName] = g->AddColumn(u"StringColumn" + b + u"1", u"品項", 165, true, TTextAlign::Leading);
    cols[orderUnitPrice] = g->AddColumn(u"StringColumn" + b + u"2", u"單價", 57, true, TTextAlign::Trailing);
    cols[orderCount] = g->AddColumn(u"StringColumn" + b + u"3", u"數量", 47, true, TTextAlign::Trailing);
    cols[orderAmount] = g->AddColumn(u"StringColumn" + b + u"4", u"金額", 92, true, TTextAlign::Trailing);
    cols[orderCategory] = g->AddColumn(u"StringColumn" + b + u"5", u"類別", 64, false);
    cols[orderKindId] = g->AddColumn(u"StringColumn" + b + u"6", u"代碼", 64, false);
    cols[orderFactor] = g->AddColumn(u"StringColumn" + b + u"7", u"折扣", 64, false);
    return g;
}

}  // namespace

void TMainForm::createComponents()
{
    Name = u"MainForm";
    SetClientSize(800, 600);
    SetFill(TAlphaColors::Mediumaquamarine);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    OnKeyUp = [this](TObject* s, uint16_t& k, char16_t& ch, TShiftState sh) { FormKeyUp(s, k, ch, sh); };

    MainRect = new TRectangle(this);
    MainRect->Name = u"MainRect";
    MainRect->SetAlign(TAlignLayout::Client);
    MainRect->SetFill(TAlphaColors::Steelblue);

    // The platform's form has no resize event of its own; the client-filling layout follows every
    // resize of the window that is not a minimise, which is when the focus rule applies.
    ScaledLayout1 = scaledLayout(this, 800, 600, [this](TObject* s) {
        // The layout's own handler runs first, then FormResize, with the form rather than the
        // layout as sender.
        ScaledLayout1Resized(s);
        FormResize(this);
    });

    labTitle = label(ScaledLayout1, u"labTitle", {0, 24, 800, 30}, u"標題", kTitle);
    labUID = label(ScaledLayout1, u"labUID", {42, 57, 55, 22}, u"UID", kInfo);
    labUName = label(ScaledLayout1, u"labUName", {101, 57, 200, 22}, u"售票員", kInfo);
    labSite = label(ScaledLayout1, u"labSite", {42, 82, 25, 22}, u"00", kInfo);
    labSiteName = label(ScaledLayout1, u"labSiteName", {69, 82, 250, 22}, u"【站台】", kInfo);
    labDateTime = label(ScaledLayout1, u"labDateTime", {610, 57, 160, 22}, u"yyyy-mm-dd hh:nn:ss", kInfoRight);
    labIP = label(ScaledLayout1, u"labIP", {617, 82, 153, 22}, u"0.0.0.0", kInfoRight);

    // The columns are copied by position, which matches the field names only while orderName is 0
    // and the other OrderColumn values follow in the order makeGrid adds them.
    TStringColumn* cols1[orderColumnCount];
    StringGrid1 = makeGrid(ScaledLayout1, u"StringGrid1", 30, 112, cols1, 1);
    StringColumn11 = cols1[0], StringColumn12 = cols1[1], StringColumn13 = cols1[2], StringColumn14 = cols1[3];
    StringColumn15 = cols1[4], StringColumn16 = cols1[5], StringColumn17 = cols1[6];
    StringGrid1->TabOrder = 1;
    TStringColumn* cols2[orderColumnCount];
    StringGrid2 = makeGrid(ScaledLayout1, u"StringGrid2", 402, 112, cols2, 2);
    StringColumn21 = cols2[0], StringColumn22 = cols2[1], StringColumn23 = cols2[2], StringColumn24 = cols2[3];
    StringColumn25 = cols2[4], StringColumn26 = cols2[5], StringColumn27 = cols2[6];
    // Of the two grids only the second is given a Tag here, so the shared handlers can tell it
    // apart by that value.
    StringGrid2->Tag = 1;
    StringGrid2->TabOrder = 2;
    // Both grids get the same handlers, and each lambda passes on the grid that raised the event
    // as sender.
    for (TStringGrid* g : {StringGrid1, StringGrid2}) {
        g->OnSelectCell = [this](TObject* s, int c, int r, bool& ok) { StringGridSelectCell(s, c, r, ok); };
        g->OnSelChanged = [this](TObject* s) { StringGridSelChanged(s); };
        g->OnDrawColumnHeader = [this](TObject* s, TCanvas& cv, TStringColumn* c, const TRectF& b) {
            StringGridDrawColumnHeader(s, cv, c, b);
        };
        g->OnDrawColumnCell = [this](TObject* s, TCanvas& cv, TStringColumn* c, const TRectF& b, int r,
                                     const String& v) { StringGridDrawColumnCell(s, cv, c, b, r, v); };
        g->OnCellDblClick = [this](TStringColumn* c, int r) { StringGridCellDblClick(c, r); };
    }

    labInvNo = label(ScaledLayout1, u"labInvNo", {30, 430, 80, 26}, u"發票號碼", kCaption);
    labSN = label(ScaledLayout1, u"labSN", {30, 460, 80, 26}, u"統　　編", kCaption);
    labCarrier = label(ScaledLayout1, u"labCarrier", {244, 430, 56, 26}, u"載　具", kCaption);
    labDonation = label(ScaledLayout1, u"labDonation", {244, 460, 56, 26}, u"捐贈碼", kCaption);
    edtInvNo = makeField(ScaledLayout1, u"edtInvNo", {112, 430, 113, 22});
    edtSN = makeField(ScaledLayout1, u"edtSN", {112, 460, 113, 22});
    edtCarrier = makeField(ScaledLayout1, u"edtCarrier", {301, 430, 113, 22});
    edtDonation = makeField(ScaledLayout1, u"edtDonation", {301, 460, 113, 22});
    // The hidden total and count fields start at 0, as do the visible total labels below.
    edtTotal = makeField(ScaledLayout1, u"edtTotal", {433, 460, 84, 22});
    edtTotal->SetText(u"0");
    edtTotal->SetVisible(false);
    edtCount = makeField(ScaledLayout1, u"edtCount", {433, 430, 84, 22});
    edtCount->SetText(u"0");
    edtCount->SetVisible(false);

    labTextCount = label(ScaledLayout1, u"labTextCount", {617, 429, 49, 25}, u"總數量", kCaption);
    labTextAmount = label(ScaledLayout1, u"labTextAmount", {617, 459, 49, 25}, u"總金額", kCaption);
    // The figures begin a few pixels right of their captions but are right-aligned across 139, so
    // short numbers end near x 762, well right of the caption text.
    labTotalCount = label(ScaledLayout1, u"labTotalCount", {623, 428, 139, 25}, u"0", kTotal);
    labTotalAmount = label(ScaledLayout1, u"labTotalAmount", {623, 458, 139, 25}, u"0", kTotal);

    // The discount badge is hidden at first; its rectangle fills it, and the number and its unit
    // sit side by side in yellow.
    layoutDisc = layout(ScaledLayout1, u"layoutDisc", {464, 430, 105, 50});
    layoutDisc->SetVisible(false);
    rectDisc = new TRectangle(layoutDisc);
    rectDisc->Name = u"rectDisc";
    rectDisc->SetAlign(TAlignLayout::Client);
    rectDisc->SetFill(TAlphaColors::Mediumaquamarine);
    lvDisc = label(rectDisc, u"lvDisc", {22, 13, 33, 25}, u"85", {20, TAlphaColors::Yellow, TTextAlign::Trailing});
    labDisc = label(rectDisc, u"labDisc", {57, 13, 33, 25}, u"折", {20, TAlphaColors::Yellow, TTextAlign::Leading});

    RectBottom = new TRectangle(ScaledLayout1);
    RectBottom->Name = u"RectBottom";
    RectBottom->SetBounds(0, 496, 800, 104);
    RectBottom->SetAlign(TAlignLayout::Bottom);
    RectBottom->SetFill(TAlphaColors::Steelblue);

    // One row of the button table: slot is the address of the form field that receives the button,
    // and column and row index into xs and ys.
    struct ButtonSpec {
        TButton** slot;
        const char16_t* name;
        const char16_t* caption;
        int column, row;
    };
    const ButtonSpec buttons[] = {
        {&btnF1, u"btnF1", u"  F1 現金列印", 0, 0},
        {&btnF4, u"btnF4", u"  F4 清空重整", 1, 0},
        {&btnF7, u"btnF7", u"  F7 載具或捐贈碼", 2, 0},
        {&btnF10, u"btnF10", u"  F10 游標瞬移免費票", 3, 0},
        {&btnCutPaper, u"btnCutPaper", u"  Ctrl-X 印表機切紙", 4, 0},
        {&btnF2, u"btnF2", u"  F2 刷卡列印", 0, 1},
        {&btnF5, u"btnF5", u"  F5 銷售發票統計", 1, 1},
        {&btnF8, u"btnF8", u"  F8 匯款發票", 2, 1},
        {&btnF11, u"btnF11", u"  F11 ", 3, 1},
        {&btnESC, u"btnESC", u"  ESC 退票", 4, 1},
        {&btnF3, u"btnF3", u"  F3 本日發票清單", 0, 2},
        {&btnF6, u"btnF6", u"  F6 銷售金額統計", 1, 2},
        {&btnF9, u"btnF9", u"  F9 結帳登出", 2, 2},
        {&btnF12, u"btnF12", u"  F12 更多票種", 3, 2},
        {&btnTAB, u"btnTAB", u"  TAB 統編", 4, 2},
    };
    // These are the left edges of the five columns and the tops of the three rows. For example
    // btnF10, at column 3 and row 0, lands at x 492, y 12 and measures 124 by 22.
    const float xs[] = {29, 183, 338, 492, 647};
    const float ys[] = {12, 42, 72};
    // Each button goes on the bottom strip at font size 12, takes no focus, is left-aligned, and
    // is stored through its slot.
    for (const auto& spec : buttons) {
        auto* b = button(RectBottom, spec.name, {xs[spec.column], ys[spec.row], 124, 22}, spec.caption, 12);
        b->SetCanFocus(false);
        b->SetTextAlign(TTextAlign::Leading);
        *spec.slot = b;
    }

    AniIndicator1 = busyIndicator(ScaledLayout1, 60);

    // The interval is set before the timer is enabled, so ticks come one second apart from the
    // start.
    Clock = Own(new TTimer());
    Clock->Name = u"Clock";
    Clock->SetInterval(1000);
    Clock->OnTimer = [this](TObject* s) { ClockTimer(s); };
    Clock->SetEnabled(true);

    // Runs last, after every control field above has been assigned.
    bindCommands();
}
