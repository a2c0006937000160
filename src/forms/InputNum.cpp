#include "counter/InputNum.h"

namespace {

constexpr uint32_t kSeaGreen = 0xFF2E8B57;

TLabel* makeHint(TControl* parent, const char16_t* name, float x, float y, float w, float h, const String& text)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->SetBounds(x, y, w, h);
    l->SetText(text);
    l->SetFontSize(14);
    l->SetFontColor(TAlphaColors::Azure);
    l->SetTextAlign(TTextAlign::Center);
    return l;
}

}  // namespace

void TInputNum::createComponents()
{
    Name = u"InputNum";
    SetCaption(u"Input");
    SetClientSize(374, 220);
    SetFill(kSeaGreen);
    SetBorderIcons(TBorderIcons::SystemMenuOnly);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    ScaledLayout1 = new TScaledLayout(this);
    ScaledLayout1->Name = u"ScaledLayout1";
    ScaledLayout1->SetAlign(TAlignLayout::Client);
    ScaledLayout1->OriginalWidth = 374;
    ScaledLayout1->OriginalHeight = 220;
    ScaledLayout1->OnResized = [this](TObject* s) { ScaledLayout1Resized(s); };

    labTitle = new TLabel(ScaledLayout1);
    labTitle->Name = u"labTitle";
    labTitle->SetAlign(TAlignLayout::Top);
    labTitle->SetBounds(0, 0, 374, 65);
    labTitle->SetFontSize(24);
    labTitle->SetFontColor(TAlphaColors::Azure);
    labTitle->SetTextAlign(TTextAlign::Center);

    edtNumber = new TEdit(ScaledLayout1);
    edtNumber->Name = u"edtNumber";
    edtNumber->SetBounds(83, 74, 207, 41);
    edtNumber->SetFontSize(18);
    edtNumber->SetTextAlign(TTextAlign::Center);
    edtNumber->TabOrder = 0;
    edtNumber->OnTyping = [this](TObject* s) { edtNumberTyping(s); };

    labHint = new TLabel(edtNumber);
    labHint->Name = u"labHint";
    labHint->SetAlign(TAlignLayout::Client);
    labHint->SetBounds(0, 0, 207, 41);
    labHint->SetText(u"請輸入或掃碼");
    labHint->SetFontSize(14);
    labHint->SetFontColor(TAlphaColors::Grey);
    labHint->SetTextAlign(TTextAlign::Center);

    Layout1 = new TLayout(ScaledLayout1);
    Layout1->Name = u"Layout1";
    Layout1->SetBounds(92, 142, 190, 58);

    btnOK = new TButton(Layout1);
    btnOK->Name = u"btnOK";
    btnOK->SetBounds(0, 1, 80, 33);
    btnOK->SetText(u"確定");
    btnOK->SetFontSize(16);
    btnOK->Default = true;
    btnOK->ModalResult = mrOk;
    btnOK->TabStop = false;

    btnCancel = new TButton(Layout1);
    btnCancel->Name = u"btnCancel";
    btnCancel->SetBounds(110, 0, 80, 33);
    btnCancel->SetText(u"取消");
    btnCancel->SetFontSize(16);
    btnCancel->Cancel = true;
    btnCancel->ModalResult = mrCancel;
    btnCancel->TabStop = false;

    labOK = makeHint(Layout1, u"labOK", 0, 42, 80, 17, u"【ENTER】");
    labCancel = makeHint(Layout1, u"labCancel", 110, 41, 80, 17, u"【ESC】");
}
