#include "counter/F2_Form.h"

namespace {

constexpr uint32_t kCornsilk = 0xFFFFF8DC;
constexpr uint32_t kLightCoral = 0xFFF08080;

TButton* makeButton(TControl* parent, const char16_t* name, float x, float w, const String& text)
{
    auto* b = new TButton(parent);
    b->Name = name;
    b->SetBounds(x, 1, w, 33);
    b->SetText(text);
    b->SetFontSize(16);
    b->TabStop = false;
    b->SetCanFocus(false);
    return b;
}

TLabel* makeLabel(TControl* parent, const char16_t* name, float x, float y, float w, float h, const String& text,
                  float fontSize = 18, TTextAlign align = TTextAlign::Leading)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->SetBounds(x, y, w, h);
    l->SetText(text);
    l->SetFontSize(fontSize);
    l->SetTextAlign(align);
    return l;
}

}  // namespace

void TF2_Form::createComponents()
{
    Name = u"F2_Form";
    SetCaption(u"列印發票");
    SetClientSize(550, 274);
    SetFill(kCornsilk);
    SetBorderIcons(TBorderIcons::SystemMenuOnly);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { FormKeyDown(s, k, c, sh); };

    ScaledLayout1 = new TScaledLayout(this);
    ScaledLayout1->Name = u"ScaledLayout1";
    ScaledLayout1->SetAlign(TAlignLayout::Client);
    ScaledLayout1->OriginalWidth = 550;
    ScaledLayout1->OriginalHeight = 274;
    ScaledLayout1->OnResized = [this](TObject* s) { ScaledLayout1Resized(s); };

    Layout1 = new TLayout(ScaledLayout1);
    Layout1->Name = u"Layout1";
    Layout1->SetBounds(92, 183, 367, 58);

    btnOK = makeButton(Layout1, u"btnOK", 0, 80, u"確定列印");
    btnOK->SetFontColor(TAlphaColors::Azure);
    btnOK->Default = true;
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
    btnCancel = makeButton(Layout1, u"btnCancel", 134, 80, u"取消");
    btnCancel->Cancel = true;
    btnCancel->ModalResult = mrCancel;
    btnF2 = makeButton(Layout1, u"btnF2", 269, 98, u"改收現金");
    btnF2->ModalResult = 3;

    labOK = makeLabel(Layout1, u"labOK", 0, 42, 80, 17, u"【任意鍵】", 14, TTextAlign::Center);
    labCancel = makeLabel(Layout1, u"labCancel", 134, 42, 80, 17, u"【ESC】", 14, TTextAlign::Center);
    labF2 = makeLabel(Layout1, u"labF2", 278, 42, 80, 17, u"【F1】", 14, TTextAlign::Center);

    labInvNo = makeLabel(ScaledLayout1, u"labInvNo", 64, 32, 81, 17, u"發票號碼");
    labSN_Carrier = makeLabel(ScaledLayout1, u"labSN_Carrier", 64, 65, 81, 17, u"統一編號");
    labCount = makeLabel(ScaledLayout1, u"labCount", 64, 98, 81, 17, u"數量合計");
    labAR = makeLabel(ScaledLayout1, u"labAR", 64, 131, 81, 17, u"應收金額");
    lvAR = makeLabel(ScaledLayout1, u"lvAR", 153, 131, 120, 17, u"0");
    lvCount = makeLabel(ScaledLayout1, u"lvCount", 153, 98, 120, 17, u"0");
    lvSN_Carrier = makeLabel(ScaledLayout1, u"lvSN_Carrier", 153, 65, 120, 17, u"0");
    lvInvNo = makeLabel(ScaledLayout1, u"lvInvNo", 153, 32, 120, 17, u"0");

    labTitle = makeLabel(ScaledLayout1, u"labTitle", 300, 41, 200, 65, u"信用卡", 56, TTextAlign::Trailing);
    labTitle->SetFontBold(true);
    labTitle->SetFontColor(kLightCoral);

    lvCardNo = makeLabel(ScaledLayout1, u"lvCardNo", 0, 257, 550, 17, u"0");
    lvCardNo->SetAlign(TAlignLayout::Bottom);
    lvCardNo->SetVisible(false);
}
