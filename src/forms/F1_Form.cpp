#include "counter/F1_Form.h"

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

void TF1_Form::createComponents()
{
    Name = u"F1_Form";
    SetCaption(u"列印發票");
    SetClientSize(550, 300);
    SetFill(kCornsilk);
    SetBorderIcons(TBorderIcons::SystemMenuOnly);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) { FormKeyDown(s, k, c, sh); };

    ScaledLayout1 = new TScaledLayout(this);
    ScaledLayout1->Name = u"ScaledLayout1";
    ScaledLayout1->SetAlign(TAlignLayout::Client);
    ScaledLayout1->OriginalWidth = 550;
    ScaledLayout1->OriginalHeight = 300;
    ScaledLayout1->OnResized = [this](TObject* s) { ScaledLayout1Resized(s); };

    Layout1 = new TLayout(ScaledLayout1);
    Layout1->Name = u"Layout1";
    Layout1->SetBounds(50, 171, 450, 58);

    btnOK = makeButton(Layout1, u"btnOK", 0, 80, u"確定列印");
    btnOK->SetFontColor(TAlphaColors::Azure);
    btnOK->Default = true;
    btnOK->ModalResult = mrOk;
    btnCancel = makeButton(Layout1, u"btnCancel", 117, 80, u"取消");
    btnCancel->Cancel = true;
    btnCancel->ModalResult = mrCancel;
    btnF1 = makeButton(Layout1, u"btnF1", 234, 80, u"收現找零");
    btnF1->SetFontColor(TAlphaColors::Azure);
    btnF1->OnClick = [this](TObject* s) { btnF1Click(s); };
    btnF2 = makeButton(Layout1, u"btnF2", 352, 98, u"改刷信用卡");
    btnF2->ModalResult = 3;

    labOK = makeLabel(Layout1, u"labOK", 0, 42, 80, 17, u"【任意鍵】", 14, TTextAlign::Center);
    labCancel = makeLabel(Layout1, u"labCancel", 117, 42, 80, 17, u"【ESC】", 14, TTextAlign::Center);
    labF1 = makeLabel(Layout1, u"labF1", 234, 42, 80, 17, u"【F1】", 14, TTextAlign::Center);
    labF2 = makeLabel(Layout1, u"labF2", 361, 42, 80, 17, u"【F2】", 14, TTextAlign::Center);

    labInvNo = makeLabel(ScaledLayout1, u"labInvNo", 64, 20, 81, 17, u"發票號碼");
    labSN_Carrier = makeLabel(ScaledLayout1, u"labSN_Carrier", 64, 53, 81, 17, u"統一編號");
    labCount = makeLabel(ScaledLayout1, u"labCount", 64, 86, 81, 17, u"數量合計");
    labAR = makeLabel(ScaledLayout1, u"labAR", 64, 119, 81, 17, u"應收金額");
    labCash = makeLabel(ScaledLayout1, u"labCash", 284, 244, 61, 17, u"收現：");
    labChange = makeLabel(ScaledLayout1, u"labChange", 284, 269, 61, 17, u"應找：");
    lvCash = makeLabel(ScaledLayout1, u"lvCash", 340, 241, 53, 23, u"0", 18, TTextAlign::Trailing);
    lvChange = makeLabel(ScaledLayout1, u"lvChange", 340, 266, 53, 23, u"0", 18, TTextAlign::Trailing);
    lvAR = makeLabel(ScaledLayout1, u"lvAR", 153, 119, 120, 17, u"0");
    lvCount = makeLabel(ScaledLayout1, u"lvCount", 153, 86, 120, 17, u"0");
    lvSN_Carrier = makeLabel(ScaledLayout1, u"lvSN_Carrier", 153, 53, 120, 17, u"0");
    lvInvNo = makeLabel(ScaledLayout1, u"lvInvNo", 153, 20, 120, 17, u"0");

    labTitle = makeLabel(ScaledLayout1, u"labTitle", 300, 29, 200, 65, u"現金", 56, TTextAlign::Trailing);
    labTitle->SetFontBold(true);
    labTitle->SetFontColor(kLightCoral);
}
