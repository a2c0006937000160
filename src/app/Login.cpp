#include "app/Login.h"

#include "app/Session.h"
#include "counter/Main.h"
#include "platform/threading/Threading.h"
#include "services/BackendCall.h"
#include "services/DM.h"
#include "services/Placement.h"

TLoginForm* LoginForm = nullptr;

TLoginForm::TLoginForm()
{
    createComponents();
    registerLogout(logOut);
}

void TLoginForm::FormShow(TObject*)
{
    // The keys are the dialog's from its showing on, before its activation is taken in: they go to
    // the cashier's number from then on.
    edtUserID->SetFocus();
    firstActivationAwaited_ = true;
    SetCaption(GetValueStr(RESTDataModule->config.get(), u"myCaption", u""));
    if (Tag == 0)
        labTitle->SetText(GetValueStr(RESTDataModule->config.get(), u"myTitle", u""));
    if (MainForm && MainForm->Visible()) {
        showOverSalesWindow(this, ScaledLayout1, 374, 242);
    } else {
        ScaledLayout1->OriginalWidth = 374;
        ScaledLayout1->OriginalHeight = 242;
        const float factor = static_cast<float>(Screen::Height()) / 600.0f;
        const int width = static_cast<int>(static_cast<double>(factor) * 374),
                  height = static_cast<int>(static_cast<double>(factor) * 242);
        SetClientSize(width, height);
        SetPosition(static_cast<int>((Screen::Width() - width) * 0.5),
                    static_cast<int>((Screen::Height() - height) * 0.5));
    }
}

void TLoginForm::FormActivate(TObject*)
{
    // The focus goes into the cashier's number with the activation itself: a focus put there only
    // 50 ms later would take the keys after it from the password being typed. The first activation
    // after a showing may be taken in only as the keys the cashier typed into the dialog arrive
    // (the keys were the dialog's from its showing on): it leaves the focus in the field the cashier
    // moved it to. The thread that follows puts it into the cashier's number only where it is in
    // neither field then.
    const bool first = firstActivationAwaited_;
    firstActivationAwaited_ = false;
    if (!first || (!edtUserID->IsFocused() && !edtPassword->IsFocused()))
        edtUserID->SetFocus();
    TThread::CreateAnonymousThread([this] {
        TThread::Sleep(50);
        TThread::Synchronize([this] {
            if (!edtUserID->IsFocused() && !edtPassword->IsFocused())
                edtUserID->SetFocus();
        });
    });
}

void TLoginForm::FormClose(TObject*, TCloseAction&)
{
    Application->Terminate();
}

void TLoginForm::btnLoginClick(TObject*)
{
    checkLogin();
}

void TLoginForm::btnCancelClick(TObject*)
{
    Application->Terminate();
}

void TLoginForm::edtUserIDTyping(TObject*)
{
    Label1->SetVisible(edtUserID->Text().empty());
}

void TLoginForm::edtPasswordTyping(TObject*)
{
    Label2->SetVisible(edtPassword->Text().empty());
}

void TLoginForm::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}

void TLoginForm::setInputsEnabled(bool enabled)
{
    AniIndicator1->SetVisible(!enabled);
    AniIndicator1->SetEnabled(!enabled);
    btnLogin->SetEnabled(enabled);
    edtUserID->SetEnabled(enabled);
    edtPassword->SetEnabled(enabled);
}

void TLoginForm::checkLogin()
{
    if (edtUserID->Text().empty() || edtPassword->Text().empty()) {
        MainForm->showInfo(u"帳密不可空白");
        return;
    }
    TRESTDataModule* dm = RESTDataModule;
    BackendCall(u"checkLogin.php")
        .body({{u"myUID", edtUserID->Text()},
               {u"myPASS", edtPassword->Text()},
               {u"mySite", GetValueStr(dm->config.get(), u"mySite", u"ERR")},
               {u"myVersion", GetValueStr(dm->config.get(), u"myVersion", u"ERR")}})
        .busy([this](bool busy) { setInputsEnabled(!busy); })
        .handlerFailures(HandlerFailures::shown)
        .start([this, dm] {
            setInputsEnabled(true);
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"網路連線失敗 "));
            dm->loginInfo = parseReply();
            // A reply that is JSON but no object is no login reply at all.
            if (dm->loginInfo && !dm->loginInfo->AsObject())
                dm->loginInfo.reset();
            if (GetValueStr(dm->loginInfo.get(), u"status", u"ERR") != u"OK")
                throw Exception(u"認證失敗:" + GetValueStr(dm->loginInfo.get(), u"error", u"undefined "));
            TThread::Synchronize([this] {
                Hide();
                MainForm->ScaledLayout1->SetVisible(true);
                MainForm->Show();
                MainForm->setUser();
            });
        });
}
