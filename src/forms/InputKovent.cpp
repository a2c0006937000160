#include "counter/InputKovent.h"

namespace {

constexpr uint32_t kSeaGreen = 0xFF2E8B57;

TLabel* makeLabel(TControl* parent, const char16_t* name, float x, float y, float w, float h, const String& text,
                  float fontSize, uint32_t color, TTextAlign align)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->SetBounds(x, y, w, h);
    l->SetText(text);
    l->SetFontSize(fontSize);
    l->SetFontColor(color);
    l->SetTextAlign(align);
    return l;
}

TButton* makeButton(TControl* parent, const char16_t* name, float x, float y, float w, float h, const String& text)
{
    auto* b = new TButton(parent);
    b->Name = name;
    b->SetBounds(x, y, w, h);
    b->SetText(text);
    b->TabStop = false;
    return b;
}

}  // namespace

void TInputKovent::createComponents()
{
    Name = u"InputKovent";
    SetCaption(u"Input");
    SetClientSize(376, 238);
    SetFill(kSeaGreen);
    SetBorderIcons(TBorderIcons::SystemMenuOnly);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    ScaledLayout1 = new TScaledLayout(this);
    ScaledLayout1->Name = u"ScaledLayout1";
    ScaledLayout1->SetAlign(TAlignLayout::Client);
    ScaledLayout1->OriginalWidth = 376;
    ScaledLayout1->OriginalHeight = 238;
    ScaledLayout1->OnResized = [this](TObject* s) { ScaledLayout1Resized(s); };

    labTitle = makeLabel(ScaledLayout1, u"labTitle", 192, 24, 100, 25, u"", 18, TAlphaColors::Azure,
                         TTextAlign::Trailing);
    labTitle->SetWordWrap(false);
    labTitle->SetAutoSize(true);

    edtPrice = new TEdit(ScaledLayout1);
    edtPrice->Name = u"edtPrice";
    edtPrice->SetBounds(263, 24, 65, 25);
    edtPrice->SetFontSize(18);
    edtPrice->SetTextAlign(TTextAlign::Center);
    edtPrice->SetText(u"0");
    edtPrice->SetEnabled(false);
    edtPrice->TabStop = false;
    edtPrice->OnTyping = [this](TObject* s) { edtPriceTyping(s); };

    labDollar = makeLabel(ScaledLayout1, u"labDollar", 336, 20, 39, 32, u"元", 18, TAlphaColors::Azure,
                          TTextAlign::Leading);

    // Lies over the locked price and takes its double-click.
    Layout1 = new TLayout(ScaledLayout1);
    Layout1->Name = u"Layout1";
    Layout1->SetBounds(263, 20, 65, 29);
    Layout1->SetHitTest(true);
    Layout1->OnDblClick = [this](TObject* s) { Layout1DblClick(s); };

    lvPrice = makeLabel(ScaledLayout1, u"lvPrice", 114, 55, 232, 17, u"", 14, TAlphaColors::Yellow,
                        TTextAlign::Trailing);

    Layout2 = new TLayout(ScaledLayout1);
    Layout2->Name = u"Layout2";
    Layout2->SetBounds(87, 90, 209, 126);

    edtCount = new TEdit(Layout2);
    edtCount->Name = u"edtCount";
    edtCount->SetBounds(27, 0, 126, 41);
    edtCount->SetFontSize(18);
    edtCount->SetTextAlign(TTextAlign::Center);
    edtCount->TabOrder = 0;
    edtCount->OnTyping = [this](TObject* s) { edtCountTyping(s); };

    labHint = makeLabel(edtCount, u"labHint", 0, 0, 126, 41, u"請輸入數量", 18, TAlphaColors::Grey, TTextAlign::Center);
    labHint->SetAlign(TAlignLayout::Client);
    labHint->SetVisible(false);

    Button1 = makeButton(Layout2, u"Button1", 161, 0, 17, 17, u"+");
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2 = makeButton(Layout2, u"Button2", 161, 24, 17, 17, u"-");
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };

    btnOK = makeButton(Layout2, u"btnOK", 8, 65, 80, 33, u"確定");
    btnOK->SetFontSize(16);
    btnOK->Default = true;
    btnOK->ModalResult = mrOk;

    btnCancel = makeButton(Layout2, u"btnCancel", 118, 65, 80, 33, u"取消");
    btnCancel->SetFontSize(16);
    btnCancel->Cancel = true;
    btnCancel->ModalResult = mrCancel;

    labOK = makeLabel(Layout2, u"labOK", 8, 107, 80, 17, u"【ENTER】", 14, TAlphaColors::Azure, TTextAlign::Center);
    labCancel = makeLabel(Layout2, u"labCancel", 118, 106, 80, 17, u"【ESC】", 14, TAlphaColors::Azure,
                          TTextAlign::Center);
}
