/*
 * Builds the login dialog's controls on a 374 by 242 scaled frame and routes the form's and
 * controls' events to TLoginForm's handler methods. The constructor runs this before anything
 * else, so every widget pointer exists before an event can reach a handler.
 */
#include "app/Login.h"
#include "forms/FormParts.h"

using namespace formparts;

void TLoginForm::createComponents()
{
    ScaledLayout1 = dialogFrame(this, u"LoginForm", u"", 374, 242, TAlphaColors::Seagreen,
                                [this](TObject* s) { ScaledLayout1Resized(s); });
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    labTitle = label(ScaledLayout1, u"labTitle", {0, 0, 374, 65}, u"", {24, TAlphaColors::Azure});
    labTitle->SetAlign(TAlignLayout::Top);

    const TextStyle prompt{14, TAlphaColors::Grey};
    edtUserID = edit(ScaledLayout1, u"edtUserID", {122, 73, 131, 33}, 18);
    // The tab order puts the cashier's number before the password.
    edtUserID->TabOrder = 1;
    edtUserID->OnTyping = [this](TObject* s) { edtUserIDTyping(s); };
    // This prompt sits inside the field. edtUserIDTyping hides it once the field holds text, and
    // logOut shows it again.
    Label1 = fillingLabel(edtUserID, u"Label1", u"請輸入帳號", prompt);

    edtPassword = edit(ScaledLayout1, u"edtPassword", {122, 114, 131, 33}, 18);
    edtPassword->SetPassword(true);
    edtPassword->TabOrder = 2;
    edtPassword->OnTyping = [this](TObject* s) { edtPasswordTyping(s); };
    Label2 = fillingLabel(edtPassword, u"Label2", u"請輸入密碼", prompt);

    Layout1 = layout(ScaledLayout1, u"Layout1", {92, 169, 190, 58});

    // With mrNone the button sets no modal result, so the click handler alone decides whether the
    // dialog stays open.
    btnLogin = enterButton(Layout1, u"btnLogin", {0, 0, 80, 33}, u"登入", mrNone);
    btnLogin->OnClick = [this](TObject* s) { btnLoginClick(s); };
    labLogin = label(Layout1, u"labLogin", {0, 41, 80, 17}, u"【ENTER】", kKeyHint);

    btnCancel = escapeButton(Layout1, u"btnCancel", {110, 0, 80, 33}, u"離開", mrNone);
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
    labCancel = label(Layout1, u"labCancel", {110, 41, 80, 17}, u"【ESC】", kKeyHint);

    // setInputsEnabled shows and enables this indicator only while a login request is busy, and
    // disables the inputs meanwhile.
    AniIndicator1 = busyIndicator(ScaledLayout1, 50);
}
