/*
 * Builds the login form control by control: a 374 by 242 window filled by a scaled layout, a
 * title, and user ID and password edits that each hold a grey hint label filling it. It also adds
 * login and cancel buttons with their key hints and a hidden busy indicator in the centre.
 * Activation, show and close events and the edits' typing go to the form's handlers. The two
 * buttons act through click handlers rather than modal results.
 */
#include "app/Login.h"

void TLoginForm::createComponents()
{
    Name = u"LoginForm";
    SetClientSize(374, 242);
    SetFill(0xFF2E8B57);
    SetBorderIcons(TBorderIcons::SystemMenuOnly);
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    ScaledLayout1 = new TScaledLayout(this);
    ScaledLayout1->Name = u"ScaledLayout1";
    ScaledLayout1->SetAlign(TAlignLayout::Client);
    // The design size equals the client size, so at the starting size the layout scales by one.
    ScaledLayout1->OriginalWidth = 374;
    ScaledLayout1->OriginalHeight = 242;
    ScaledLayout1->OnResized = [this](TObject* s) { ScaledLayout1Resized(s); };

    labTitle = new TLabel(ScaledLayout1);
    labTitle->Name = u"labTitle";
    labTitle->SetAlign(TAlignLayout::Top);
    labTitle->SetBounds(0, 0, 374, 65);
    labTitle->SetFontSize(24);
    labTitle->SetFontColor(TAlphaColors::Azure);
    labTitle->SetTextAlign(TTextAlign::Center);

    edtUserID = new TEdit(ScaledLayout1);
    edtUserID->Name = u"edtUserID";
    edtUserID->SetBounds(122, 73, 131, 33);
    edtUserID->SetFontSize(18);
    // Only the two edits get tab orders; both buttons have TabStop off, so Tab skips them.
    edtUserID->TabOrder = 1;
    edtUserID->OnTyping = [this](TObject* s) { edtUserIDTyping(s); };

    // The hint is a child of the edit aligned to its client area, so it covers the field.
    Label1 = new TLabel(edtUserID);
    Label1->Name = u"Label1";
    Label1->SetAlign(TAlignLayout::Client);
    Label1->SetText(u"請輸入帳號");
    Label1->SetFontSize(14);
    Label1->SetFontColor(TAlphaColors::Grey);
    Label1->SetTextAlign(TTextAlign::Center);

    edtPassword = new TEdit(ScaledLayout1);
    edtPassword->Name = u"edtPassword";
    edtPassword->SetBounds(122, 114, 131, 33);
    // Typed characters are masked.
    edtPassword->SetPassword(true);
    edtPassword->SetFontSize(18);
    edtPassword->TabOrder = 2;
    edtPassword->OnTyping = [this](TObject* s) { edtPasswordTyping(s); };

    Label2 = new TLabel(edtPassword);
    Label2->Name = u"Label2";
    Label2->SetAlign(TAlignLayout::Client);
    Label2->SetText(u"請輸入密碼");
    Label2->SetFontSize(14);
    Label2->SetFontColor(TAlphaColors::Grey);
    Label2->SetTextAlign(TTextAlign::Center);

    Layout1 = new TLayout(ScaledLayout1);
    Layout1->Name = u"Layout1";
    Layout1->SetBounds(92, 169, 190, 58);

    btnLogin = new TButton(Layout1);
    btnLogin->Name = u"btnLogin";
    btnLogin->SetBounds(0, 0, 80, 33);
    btnLogin->SetText(u"登入");
    btnLogin->SetFontSize(16);
    // Default here and Cancel on the other button match the ENTER and ESC hints shown beneath
    // them.
    btnLogin->Default = true;
    btnLogin->TabStop = false;
    btnLogin->OnClick = [this](TObject* s) { btnLoginClick(s); };

    labLogin = new TLabel(Layout1);
    labLogin->Name = u"labLogin";
    labLogin->SetBounds(0, 41, 80, 17);
    labLogin->SetText(u"【ENTER】");
    labLogin->SetFontSize(14);
    labLogin->SetFontColor(TAlphaColors::Azure);
    labLogin->SetTextAlign(TTextAlign::Center);

    btnCancel = new TButton(Layout1);
    btnCancel->Name = u"btnCancel";
    btnCancel->SetBounds(110, 0, 80, 33);
    btnCancel->SetText(u"離開");
    btnCancel->SetFontSize(16);
    btnCancel->Cancel = true;
    btnCancel->TabStop = false;
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };

    labCancel = new TLabel(Layout1);
    labCancel->Name = u"labCancel";
    labCancel->SetBounds(110, 41, 80, 17);
    labCancel->SetText(u"【ESC】");
    labCancel->SetFontSize(14);
    labCancel->SetFontColor(TAlphaColors::Azure);
    labCancel->SetTextAlign(TTextAlign::Center);

    // Created hidden, 50 by 50 and centred in the layout.
    AniIndicator1 = new TAniIndicator(ScaledLayout1);
    AniIndicator1->Name = u"AniIndicator1";
    AniIndicator1->SetAlign(TAlignLayout::Center);
    AniIndicator1->SetBounds(0, 0, 50, 50);
    AniIndicator1->SetVisible(false);
}
