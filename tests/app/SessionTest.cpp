/*
 * Tests the logged-in session: labels and captions filled from the login reply, their defaults
 * when members are missing, and what the logout question clears and opens at each site. The
 * fixture logs in against the simulated backend and records dialogs; the card-reminder rule is
 * checked without windows.
 */
#include <gtest/gtest.h>

#include "LoggedInFixture.h"
#include "app/Session.h"

namespace {

class SessionTest : public testfx::LoggedInFixture {
protected:
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        // Every dialog the logout opens is recorded and closed at once with mrOk, so shown lists
        // them without blocking the test.
        recordDialogs([](TForm* form) { form->SetModalResult(mrOk); });
    }
    void logout(int answer)
    {
        // The answer is set before F9 so the logout question box gets it; settle then lets what
        // the answer starts run before the checks.
        answerQuestions(answer);
        MainForm->StringGrid1->SetFocus();
        press(vkF9);
        testfx::settle();
    }
};

TEST_F(SessionTest, SetUserFillsLabelsAndCaptions)
{
    login();
    EXPECT_EQ(MainForm->labUID->Text(), u"1001");
    EXPECT_EQ(MainForm->labUName->Text(), u"王美玲");
    EXPECT_EQ(MainForm->labSite->Text(), u"71");
    EXPECT_EQ(MainForm->labSiteName->Text(), u"【雲澗自然教育園區】");
    EXPECT_EQ(MainForm->btnF8->Text(), u"  F8 匯款發票");
    EXPECT_EQ(MainForm->btnF10->Text(), u"  F10 游標瞬移免費票");
    EXPECT_EQ(MainForm->btnF11->Text(), u"  F11 茶葉折扣");
    // The menu request carries the site code 71 as its mySite query parameter.
    EXPECT_EQ(sim->requests("getMenu.php").at(0).rawPath, "/kovent/rest/getMenu.php?mySite=71");
}

TEST_F(SessionTest, MissingMembersGiveTheirDefaults)
{
    SimOverride bare;
    // A reply with only its status fills every label with ERR, while the F10 caption keeps its
    // built-in tail.
    bare.body = R"({"status":"OK"})";
    sim->setOverride("checkLogin.php", bare);
    login();
    EXPECT_EQ(MainForm->labUID->Text(), u"ERR");
    EXPECT_EQ(MainForm->labSiteName->Text(), u"【ERR】");
    EXPECT_EQ(MainForm->labIP->Text(), u"ERR");
    EXPECT_EQ(MainForm->btnF8->Text(), u"  F8 ERR");
    EXPECT_EQ(MainForm->btnF10->Text(), u"  F10 游標瞬移免費票");
    EXPECT_EQ(MainForm->btnF11->Text(), u"  F11 ERR");
}

TEST_F(SessionTest, F10CaptionKeepsItsTailWhenTheReplyHasNone)
{
    login(u"1002", u"5678");  // no F10 in the reply
    EXPECT_EQ(MainForm->btnF10->Text(), u"  F10 游標瞬移免費票");
    // The caption keeps whatever tail the last reply that had one set, even across a logout.
    logout(mrYes);
    login(u"2001", u"2468");  // F10 日結報表
    EXPECT_EQ(MainForm->btnF10->Text(), u"  F10 日結報表");
    logout(mrYes);
    login(u"1002", u"5678");
    EXPECT_EQ(MainForm->btnF10->Text(), u"  F10 日結報表");
}

TEST_F(SessionTest, LogoutAtTheFirstSiteShowsTheSalesStatisticsAndClears)
{
    login();
    logout(mrYes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], F6_Form);
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"確定要登出嗎?"});
    EXPECT_EQ(plat::testing::boxes()[0].defaultButton, mbYes);
    EXPECT_FALSE(MainForm->Visible());
    EXPECT_TRUE(LoginForm->Visible());
    EXPECT_EQ(LoginForm->Tag, 1);
    EXPECT_EQ(MainForm->labUID->Text(), u"");
    EXPECT_EQ(MainForm->labUName->Text(), u"");
    EXPECT_EQ(MainForm->labSiteName->Text(), u"");
    EXPECT_EQ(MainForm->labIP->Text(), u"");
    EXPECT_EQ(MainForm->labSite->Text(), u"71");
    EXPECT_EQ(RESTDataModule->loginInfo, nullptr);
    EXPECT_EQ(LoginForm->edtUserID->Text(), u"");
    EXPECT_EQ(LoginForm->edtPassword->Text(), u"");
    EXPECT_TRUE(LoginForm->Label1->Visible());
    EXPECT_TRUE(LoginForm->Label2->Visible());
    EXPECT_EQ(LoginForm->labTitle->Text(), u"離開前，請再次確認刷卡機已結帳");
    EXPECT_EQ(LoginForm->labTitle->FontColor(), 0xFFFFFF00u);
    EXPECT_EQ(LoginForm->labTitle->FontSize(), 20);
    // The next show keeps the reminder.
    LoginForm->Hide();
    LoginForm->Show();
    EXPECT_EQ(LoginForm->labTitle->Text(), u"離開前，請再次確認刷卡機已結帳");
}

TEST_F(SessionTest, AnswerNoChangesNothing)
{
    login();
    logout(mrNo);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(MainForm->Visible());
    EXPECT_EQ(MainForm->labUID->Text(), u"1001");
    EXPECT_NE(RESTDataModule->loginInfo, nullptr);
}

TEST_F(SessionTest, ClosingTheSalesWindowAsksAndNeverCloses)
{
    login();
    // Answering No keeps the window open, which shows the close request becomes the logout
    // question.
    plat::testing::setBoxHandler([](const plat::testing::Box&) { return mrNo; });
    plat::testing::requestClose(MainForm);
    EXPECT_EQ(testfx::boxTexts(), std::vector<String>{u"確定要登出嗎?"});
    EXPECT_TRUE(MainForm->Visible());
}

TEST_F(SessionTest, LogoutWhileLoggedOutOnlyMovesTheFocus)
{
    LoginForm->Show();
    // Without a login F9 asks nothing and opens no window.
    MainForm->doF9();
    EXPECT_TRUE(plat::testing::boxes().empty());
    EXPECT_TRUE(shown.empty());
}

TEST(CardReminder, OrdinalRuleUpTo79)
{
    // The cases fit an ordinal text comparison against 79: "710" sorts before "79" because '1' <
    // '9', and "", "1" and "7" sort before it too, while "790", "7A" and "8" sort after.
    for (const char16_t* yes : {u"70", u"71", u"79", u"7", u"710", u"", u"1"})
        EXPECT_TRUE(siteNeedsCardReminder(yes)) << UTF8Encode(yes);
    for (const char16_t* no : {u"7A", u"7C", u"8", u"790", u"ERR"})
        EXPECT_FALSE(siteNeedsCardReminder(no)) << UTF8Encode(no);
}

class SecondSiteSessionTest : public SessionTest {
protected:
    std::string siteFileName() override { return "tea.ini"; }
    // PLACEID 7C sorts after 79 by that rule, so this site shows no reminder, and with no Title in
    // the file the title falls back to the second site's default.
    std::string siteFileBody() override { return "PLACEID=7C\r\nPort=2\r\nDB=movrel\r\n"; }
};

TEST_F(SecondSiteSessionTest, LogoutShowsTheDailyClosingPageAndNoReminder)
{
    login();  // a first-site cashier code 71, but the site file is the second site's
    logout(mrYes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], F10_Form);
    EXPECT_EQ(LoginForm->labTitle->Text(), u"松崗自然教育園區");
}

}  // namespace
