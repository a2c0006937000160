// After-login set-up and logout of the sales window.

#include "app/Session.h"
#include "app/Login.h"
#include "counter/Main.h"
#include "platform/ui/Dialogs.h"
#include "reports/F10_Form.h"
#include "reports/F6_Form.h"
#include "services/DM.h"

// Fills the sales window's labels from the stored login reply. A member missing from the reply
// shows as ERR.
void TMainForm::setUser()
{
    const TJSONValue* info = RESTDataModule->loginInfo.get();
    labUID->SetText(GetValueStr(info, u"uid", u"ERR"));
    labUName->SetText(GetValueStr(info, u"realName", u"ERR"));
    labSite->SetText(GetValueStr(info, u"site", u"ERR"));
    labSiteName->SetText(u"【" + GetValueStr(info, u"siteName", u"ERR") + u"】");
    labIP->SetText(GetValueStr(info, u"myip", u"ERR"));
    btnF8->SetText(u"  F8 " + GetValueStr(info, u"F8", u"ERR"));
    // Without F10 in the reply the caption keeps the tail it has.
    btnF10->SetText(u"  F10 " + GetValueStr(info, u"F10", Copy(btnF10->Text(), 7, 0x7FFFFFFF)));
    btnF11->SetText(u"  F11 " + GetValueStr(info, u"F11", u"ERR"));
    doF4();
}

// The ordinal rule of the closing reminder: the first site's codes up to "79".
bool siteNeedsCardReminder(const String& site)
{
    // The comparison is ordinal, character by character: "71", "79" and "100" qualify, but "8" and
    // "80" do not.
    return CompareStr(site, u"79") <= 0;
}

void logOut(TMainForm* form)
{
    // A logout asked for while the login dialog is already showing only returns the focus to the
    // selected grid.
    if (LoginForm->Visible()) {
        form->focusSelectedGrid();
        return;
    }
    if (MessageDlg(u"確定要登出嗎?", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbYes) != mrYes)
        return;
    // The data module's Tag picks the closing report: F6 for 1 and F10 otherwise. The report is
    // modal, so the clearing below waits until it closes.
    if (RESTDataModule->Tag == 1)
        F6_Form->ShowModal();
    else
        F10_Form->ShowModal();
    // The reminder replaces the login dialog's title. FormShow then leaves it in place, because
    // Tag is set to 1 below.
    if (RESTDataModule->Tag == 1 && siteNeedsCardReminder(form->labSite->Text())) {
        LoginForm->labTitle->SetFontColor(TAlphaColors::Yellow);
        LoginForm->labTitle->SetFontSize(20);
        LoginForm->labTitle->SetText(u"離開前，請再次確認刷卡機已結帳");
    }
    form->labUID->SetText(u"");
    form->labUName->SetText(u"");
    form->labSiteName->SetText(u"");
    form->labIP->SetText(u"");
    // Dropping the reply leaves no user data behind until the next checkLogin stores a new one.
    RESTDataModule->loginInfo.reset();
    LoginForm->edtUserID->SetText(u"");
    LoginForm->edtPassword->SetText(u"");
    LoginForm->Label1->SetVisible(true);
    LoginForm->Label2->SetVisible(true);
    form->Hide();
    LoginForm->Tag = 1;
    LoginForm->Show();
    form->focusSelectedGrid();
}
