#include <gtest/gtest.h>

#include "AppFixture.h"

namespace {

using testfx::AppFixture;

class LoginTest : public AppFixture {
protected:
    // Logs in with real key events and waits until the dialog has its inputs back or is gone.
    std::vector<String> attempt(const String& uid, const String& pass)
    {
        LoginForm->Show();
        plat::testing::clearBoxes();
        typeLogin(uid, pass);
        EXPECT_TRUE(
            plat::testing::waitUntil([] { return MainForm->Visible() || !plat::testing::boxes().empty(); }, 10000));
        EXPECT_TRUE(testfx::settle());
        return testfx::boxTexts();
    }
    void expectReadyAgain()
    {
        EXPECT_TRUE(LoginForm->Visible());
        EXPECT_FALSE(MainForm->Visible());
        EXPECT_TRUE(LoginForm->btnLogin->Enabled());
        EXPECT_TRUE(LoginForm->edtUserID->Enabled());
        EXPECT_TRUE(LoginForm->edtPassword->Enabled());
        EXPECT_FALSE(LoginForm->AniIndicator1->Visible());
    }
};

TEST_F(LoginTest, SuccessSendsTheFourMembersAndOpensTheSalesWindow)
{
    auto boxes = attempt(u"1001", u"1234");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(MainForm->Visible());
    EXPECT_FALSE(LoginForm->Visible());
    auto log = sim->requests("checkLogin.php");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].body, R"({"myUID":"1001","myPASS":"1234","mySite":"71","myVersion":"v12.62.19"})");
    EXPECT_EQ(GetValueStr(RESTDataModule->loginInfo.get(), u"uid", u""), u"1001");
    EXPECT_EQ(MainForm->labUID->Text(), u"1001");
    EXPECT_EQ(LoginForm->edtUserID->Text(), u"1001");  // kept until the logout
}

TEST_F(LoginTest, FailureTable)
{
    struct Case {
        const char* name;
        SimOverride reply;
        bool useOverride;
        String uid, pass;
        String message;
    };
    SimOverride lowerOk;
    lowerOk.body = R"({"status":"ok"})";
    SimOverride html;
    html.body = "<html><body>OK</body></html>";
    html.contentType = "text/html";
    SimOverride notFound;
    notFound.status = 404;
    notFound.reason = "Page Gone";
    notFound.body = "missing";
    SimOverride unavailable;
    unavailable.status = 503;
    SimOverride array;
    array.body = R"(["OK"])";
    const Case cases[] = {
        {"refusal", {}, false, u"1001", u"bad", u"認證失敗:帳號或密碼錯誤"},
        {"refusal without error", {}, false, u"1009", u"1234", u"認證失敗:undefined "},
        {"lower-case ok", lowerOk, true, u"1001", u"1234", u"認證失敗:undefined "},
        {"html page", html, true, u"1001", u"1234", u"認證失敗:undefined "},
        {"json but no object", array, true, u"1001", u"1234", u"認證失敗:undefined "},
        {"404", notFound, true, u"1001", u"1234", u"網路連線失敗 404 Page Gone"},
        {"503", unavailable, true, u"1001", u"1234", u"連線錯誤或逾時"},
    };
    for (const auto& c : cases) {
        sim->clearOverrides();
        if (c.useOverride)
            sim->setOverride("checkLogin.php", c.reply);
        LoginForm->edtUserID->SetText(u"");
        LoginForm->edtPassword->SetText(u"");
        auto boxes = attempt(c.uid, c.pass);
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0], c.message) << c.name;
        expectReadyAgain();
        EXPECT_EQ(LoginForm->edtUserID->Text(), c.uid) << c.name;  // inputs keep their text
    }
}

TEST_F(LoginTest, RefusalIsKeptAsLoginInfoButA404LeavesItAlone)
{
    attempt(u"1001", u"bad");
    EXPECT_EQ(GetValueStr(RESTDataModule->loginInfo.get(), u"status", u""), u"ERR");
    SimOverride notFound;
    notFound.status = 404;
    sim->setOverride("checkLogin.php", notFound);
    LoginForm->edtUserID->SetText(u"");
    LoginForm->edtPassword->SetText(u"");
    EXPECT_EQ(attempt(u"1001", u"1234").at(0), u"網路連線失敗 404 Not Found");
    EXPECT_EQ(GetValueStr(RESTDataModule->loginInfo.get(), u"status", u""), u"ERR");
}

TEST_F(LoginTest, NoAnswerTimesOutWithTheConnectionMessage)
{
    RESTDataModule->RESTClient1->ReadTimeout = 300;  // short only for the test
    SimOverride hold;
    hold.noAnswer = true;
    sim->setOverride("checkLogin.php", hold);
    LoginForm->Show();
    typeLogin(u"1001", u"1234");
    // While the call runs the inputs are disabled and the indicator runs.
    ASSERT_TRUE(sim->waitForRequests("checkLogin.php", 1, 5000));
    EXPECT_FALSE(LoginForm->btnLogin->Enabled());
    EXPECT_FALSE(LoginForm->edtUserID->Enabled());
    EXPECT_FALSE(LoginForm->edtPassword->Enabled());
    EXPECT_TRUE(LoginForm->btnCancel->Enabled());
    EXPECT_TRUE(LoginForm->AniIndicator1->Visible());
    ASSERT_TRUE(plat::testing::waitUntil([] { return !plat::testing::boxes().empty(); }, 10000));
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"連線錯誤或逾時"});
    expectReadyAgain();
    sim->releaseHeldRequests();
}

TEST_F(LoginTest, UnreachableBackend)
{
    RESTDataModule->RESTClient1->SetBaseURL(u"https://127.0.0.1:1/kovent/rest/");
    EXPECT_EQ(attempt(u"1001", u"1234"), std::vector<String>{u"連線錯誤或逾時"});
    expectReadyAgain();
}

TEST_F(LoginTest, EmptyInputsAreRefusedWithoutARequest)
{
    for (auto [uid, pass] : {std::pair<String, String>{u"", u"1234"}, {u"1001", u""}, {u"", u""}}) {
        LoginForm->edtUserID->SetText(u"");
        LoginForm->edtPassword->SetText(u"");
        EXPECT_EQ(attempt(uid, pass), std::vector<String>{u"帳密不可空白"});
    }
    EXPECT_TRUE(sim->requests("checkLogin.php").empty());
    // Blanks are not empty: they go out as typed.
    LoginForm->edtUserID->SetText(u"");
    LoginForm->edtPassword->SetText(u"");
    attempt(u"  ", u"x");
    ASSERT_EQ(sim->requests("checkLogin.php").size(), 1u);
    EXPECT_EQ(sim->requests("checkLogin.php")[0].body.substr(0, 14), R"({"myUID":"  ",)");
}

TEST_F(LoginTest, EscAndCloseEndTheProgram)
{
    LoginForm->Show();
    plat::testing::pressKey(vkEscape, 0, 0, LoginForm);
    EXPECT_TRUE(Application->Terminated());
    Application->ClearTerminated();
    plat::testing::requestClose(LoginForm);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(LoginTest, PlaceholdersFollowTheTyping)
{
    LoginForm->Show();
    LoginForm->edtUserID->SetFocus();
    EXPECT_TRUE(LoginForm->Label1->Visible());
    plat::testing::typeText(u"1", LoginForm);
    EXPECT_FALSE(LoginForm->Label1->Visible());
    plat::testing::pressKey(vkBack, 0, 0, LoginForm);
    EXPECT_TRUE(LoginForm->Label1->Visible());
    EXPECT_TRUE(LoginForm->Label2->Visible());
}

TEST_F(LoginTest, GeometryFromTheScreenWhileTheSalesWindowIsHidden)
{
    struct Case {
        int w, h, cw, ch, x, y;
    } cases[] = {{1920, 1080, 673, 435, 623, 322}, {800, 600, 374, 242, 213, 179}};
    for (const auto& c : cases) {
        plat::testing::overrideScreenSize(c.w, c.h);
        LoginForm->Hide();
        LoginForm->Show();
        EXPECT_EQ(LoginForm->ClientWidth(), c.cw);
        EXPECT_EQ(LoginForm->ClientHeight(), c.ch);
        EXPECT_EQ(LoginForm->FormLeft(), c.x);
        EXPECT_EQ(LoginForm->FormTop(), c.y);
    }
    plat::testing::overrideScreenSize(0, 0);
}

TEST_F(LoginTest, CaptionAndTitleFromTheConfiguration)
{
    LoginForm->Show();
    EXPECT_EQ(LoginForm->Caption(), u"嵐峰園務署售票系統 v12.62.19");
    EXPECT_EQ(LoginForm->labTitle->Text(), u"雲澗自然教育園區");
}

// Keys typed after an activation stay where they were typed. Under load the dialog may take in its
// activation only as the cashier's keys come (the X server gave it the keys some time before): the
// focus is in the cashier's number from the activation on, and the focus set-up that follows it
// never takes the focus back from the password being typed.
TEST_F(LoginTest, KeysTypedAsTheActivationIsTakenInStayWhereTheyWereTyped)
{
    plat::testing::RealWaits realWaits;
    LoginForm->Show();
    // The dialog's activation taken in, and no more.
    plat::testing::processEvents();
    plat::testing::typeText(u"1001", LoginForm);
    plat::testing::pressKey(vkTab, 0, 0, LoginForm);
    plat::testing::releaseKey(vkTab, 0, 0, LoginForm);
    plat::testing::typeText(u"12", LoginForm);
    // The set-up after the activation comes now, with half the password typed.
    ASSERT_TRUE(plat::testing::waitUntil([] { return plat::backgroundWorkRunning() == 0; }, 5000));
    plat::testing::processEvents();
    plat::testing::typeText(u"34", LoginForm);
    EXPECT_EQ(LoginForm->edtUserID->Text(), u"1001");
    EXPECT_EQ(LoginForm->edtPassword->Text(), u"1234");
}

// Under a window manager the keys can be the dialog's before its first activation is taken in:
// the cashier types on from the moment it shows. The focus is in the cashier's number from the
// showing on, and that first activation leaves it in the field the cashier has moved it to.
TEST_F(LoginTest, KeysTypedBeforeTheFirstActivationStayWhereTheyWereTyped)
{
    plat::testing::RealWaits realWaits;
    LoginForm->Show();
    plat::testing::typeText(u"1001", LoginForm);
    plat::testing::pressKey(vkTab, 0, 0, LoginForm);
    plat::testing::typeText(u"12", LoginForm);
    // The activation is taken in now, with half the password typed, and its set-up after it.
    plat::testing::processEvents();
    plat::testing::typeText(u"3", LoginForm);
    ASSERT_TRUE(plat::testing::waitUntil([] { return plat::backgroundWorkRunning() == 0; }, 5000));
    plat::testing::processEvents();
    plat::testing::typeText(u"4", LoginForm);
    EXPECT_EQ(LoginForm->edtUserID->Text(), u"1001");
    EXPECT_EQ(LoginForm->edtPassword->Text(), u"1234");
}

TEST_F(LoginTest, FocusGoesToTheUserIdAfterActivation)
{
    LoginForm->Show();
    LoginForm->handleActivate();
    LoginForm->edtPassword->SetFocus();
    LoginForm->handleActivate();
    EXPECT_TRUE(plat::testing::waitUntil([] { return LoginForm->edtUserID->IsFocused(); }, 2000));
}

}  // namespace
