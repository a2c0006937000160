#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "LoggedInFixture.h"
#include "reports/F10_Form.h"

namespace {

using testfx::utf8;

TEST(DailyClosingPageAddress, ValuesEncodedOnlyWhereTheyMustBe)
{
    const String base = u"https://backend.example/kovent/rest";
    struct Case {
        const char* name;
        String uid, site, db;
        String expected;
    } cases[] = {
        {"ordinary values unchanged", u"2001", u"7C", u"movrel",
         base + u"/F10_page.php?uid=2001&site=7C&token=5937084&db=movrel"},
        {"no database name", u"2001", u"7C", u"", base + u"/F10_page.php?uid=2001&site=7C&token=5937084&db="},
        {"placeholders as they stand", u"ERR", u"ERR", u"movrel",
         base + u"/F10_page.php?uid=ERR&site=ERR&token=5937084&db=movrel"},
        {"separators and blanks", u"a&token=1", u"7 #x", u"d=b",
         base + u"/F10_page.php?uid=a%26token%3D1&site=7%20%23x&token=5937084&db=d%3Db"},
        {"non-ASCII text as UTF-8", u"林1", u"松崗", u"vuq",
         base + u"/F10_page.php?uid=%E6%9E%971&site=%E6%9D%BE%E5%B4%97&token=5937084&db=vuq"},
        {"unreserved marks unchanged", u"a-b.c_d~e", u"7C", u"movrel",
         base + u"/F10_page.php?uid=a-b.c_d~e&site=7C&token=5937084&db=movrel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(dailyClosingPageAddress(base, c.uid, c.site, c.db)), utf8(c.expected)) << c.name;
}

// The page in the real browser against the simulator, at the second site, whose cashiers have the
// daily report key.
class F10PageTest : public testfx::LoggedInFixture {
protected:
    std::string siteFileName() override { return "tea.ini"; }
    std::string siteFileBody() override { return "PLACEID=7C\r\nPort=2\r\nDB=movrel\r\n"; }

    void SetUp() override
    {
        LoggedInFixture::SetUp();
        // Starting the engine the first time takes a few seconds, more under the sanitizers.
        plat::testing::setModalWatchdog(90000);
    }
    void TearDown() override
    {
        plat::testing::setModalWatchdog(10000);
        LoggedInFixture::TearDown();
    }

    // What the window showed while it was open.
    struct Seen {
        int showings = 0;
        String caption, address;
        plat::testing::BrowserState browser;
        String text;
        float salesOpacity = 1;
        int clientWidth = 0, clientHeight = 0;
        String textBeforeLoad;  // the page's text as the window opened, before the page came
    };

    // Runs open, which is to show the window modally; inside, waits for the page to finish
    // loading, records what is shown and leaves by Esc.
    Seen showAndRead(const std::function<void()>& open)
    {
        EXPECT_TRUE(waitForClock());  // the caption carries the clock's date
        Seen seen;
        const int loadsBefore = plat::testing::browserState(F10_Form->WebBrowser1).finishedLoads;
        plat::testing::setModalHandler([&seen, loadsBefore](TForm* form) {
            if (form != F10_Form) {
                form->SetModalResult(mrCancel);
                return;
            }
            ++seen.showings;
            TWebBrowser* browser = F10_Form->WebBrowser1;
            if (plat::testing::browserState(browser).finishedLoads == loadsBefore)
                seen.textBeforeLoad = plat::testing::browserPageText(browser);
            plat::testing::waitUntil([&] { return plat::testing::browserState(browser).finishedLoads > loadsBefore; },
                                     60000);
            seen.browser = plat::testing::browserState(browser);
            seen.text = plat::testing::browserPageText(browser);
            seen.caption = F10_Form->Caption();
            seen.address = browser->URL();
            seen.salesOpacity = MainForm->ScaledLayout1->Opacity();
            seen.clientWidth = F10_Form->ClientWidth();
            seen.clientHeight = F10_Form->ClientHeight();
            plat::testing::pressKey(vkEscape, 0, 0, F10_Form);
        });
        open();
        EXPECT_TRUE(testfx::settle());
        plat::testing::setModalHandler(nullptr);
        return seen;
    }

    void pressF10()
    {
        MainForm->StringGrid1->SetFocus();
        press(vkF10);
    }

    void confirmLogout()
    {
        answerQuestions(mrYes);
        MainForm->StringGrid1->SetFocus();
        press(vkF9);
    }

    // The address the window must compose: the base address without its final "/".
    std::string expectedAddress(const std::string& query) const
    {
        std::string base = sim->baseUrl();
        base.pop_back();
        return base + "/F10_page.php?" + query;
    }
};

TEST_F(F10PageTest, TheDailyReportKeyShowsThePageInTheRealBrowser)
{
    login(u"2001", u"2468");
    ASSERT_EQ(MainForm->btnF10->Text(), u"  F10 日結報表");
    sim->clearLog();
    const Seen seen = showAndRead([this] { pressF10(); });
    ASSERT_EQ(seen.showings, 1);

    const std::string query = "uid=2001&site=7C&token=5937084&db=movrel";
    EXPECT_EQ(utf8(seen.address), expectedAddress(query));
    EXPECT_EQ(utf8(seen.browser.currentURL), expectedAddress(query)) << "the engine changed the address";
    EXPECT_TRUE(seen.browser.lastLoadSucceeded);
    EXPECT_NE(seen.text.find(u"日結報表"), String::npos) << utf8(seen.text);
    EXPECT_NE(seen.text.find(u"2001 林淑芬"), String::npos) << utf8(seen.text);
    EXPECT_NE(seen.text.find(u"合計"), String::npos) << utf8(seen.text);

    // The request as it reached the backend: the address byte for byte, and none of the backend
    // calls' credentials or headers.
    const auto requests = sim->requests("F10_page.php");
    ASSERT_FALSE(requests.empty());
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.rawPath, "/kovent/rest/F10_page.php?" + query);
        EXPECT_EQ(r.header("Authorization"), "");
        EXPECT_EQ(r.header("Accept-Charset"), "");
        EXPECT_EQ(r.header("Accept").find("application/json"), std::string::npos) << r.header("Accept");
    }
    EXPECT_TRUE(sim->requests("getF6.php").empty());

    EXPECT_EQ(seen.caption, u"日結報表 " + Copy(MainForm->labDateTime->Text(), 1, 10));
    EXPECT_EQ(seen.salesOpacity, 0.5f);
    const float scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
    EXPECT_EQ(seen.clientWidth, static_cast<int>(scale * 670.0));
    EXPECT_EQ(seen.clientHeight, static_cast<int>(scale * 500.0));
    EXPECT_FALSE(F10_Form->Visible());
    EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f);
    EXPECT_TRUE(plat::testing::boxes().empty());
}

TEST_F(F10PageTest, LogoutAtTheSecondSiteShowsThePageOfTheCashierLeavingThenOfTheNext)
{
    login(u"2001", u"2468");
    sim->clearLog();
    const Seen leaving = showAndRead([this] { confirmLogout(); });
    ASSERT_EQ(leaving.showings, 1);
    EXPECT_EQ(utf8(leaving.address), expectedAddress("uid=2001&site=7C&token=5937084&db=movrel"));
    EXPECT_NE(leaving.text.find(u"2001 林淑芬"), String::npos) << utf8(leaving.text);
    EXPECT_TRUE(LoginForm->Visible());
    EXPECT_EQ(MainForm->labUID->Text(), u"");

    // The same window again navigates anew with the labels of that moment.
    login(u"2002", u"1111");
    const Seen next = showAndRead([this] { pressF10(); });
    ASSERT_EQ(next.showings, 1);
    EXPECT_EQ(utf8(next.browser.currentURL), expectedAddress("uid=2002&site=7C&token=5937084&db=movrel"));
    EXPECT_NE(next.text.find(u"2002 黃建國"), String::npos) << utf8(next.text);
    for (const auto& r : sim->requests("F10_page.php"))
        EXPECT_EQ(r.header("Authorization"), "");
}

TEST_F(F10PageTest, TheNextCashierNeverSeesTheLastCashiersPageWhileTheirsLoads)
{
    login(u"2001", u"2468");
    const Seen leaving = showAndRead([this] { confirmLogout(); });
    ASSERT_NE(leaving.text.find(u"2001 林淑芬"), String::npos) << utf8(leaving.text);

    login(u"2002", u"1111");
    SimOverride slow;
    slow.passThrough = true;
    slow.delayMs = 1500;
    sim->setOverride("F10_page.php", slow);
    const Seen next = showAndRead([this] { pressF10(); });
    ASSERT_EQ(next.showings, 1);
    EXPECT_EQ(next.textBeforeLoad.find(u"林淑芬"), String::npos) << utf8(next.textBeforeLoad);
    EXPECT_EQ(next.textBeforeLoad.find(u"2001"), String::npos) << utf8(next.textBeforeLoad);
    EXPECT_NE(next.text.find(u"2002 黃建國"), String::npos) << utf8(next.text);
    EXPECT_EQ(next.text.find(u"林淑芬"), String::npos) << utf8(next.text);
}

TEST_F(F10PageTest, ThePageFollowsTheWindowsScale)
{
    login(u"2001", u"2468");
    MainForm->SetClientSize(1440, 1080);
    ASSERT_TRUE(plat::testing::waitUntil([] { return MainForm->ScaledLayout1->PixelHeight() == 1080; }, 2000));
    const Seen seen = showAndRead([this] { pressF10(); });
    ASSERT_EQ(seen.showings, 1);
    EXPECT_NEAR(seen.browser.zoom, F10_Form->ScaledLayout1->childScaleY(), 0.01);
    EXPECT_NEAR(seen.browser.zoom, 1.8, 0.01);
    EXPECT_NE(seen.text.find(u"2001 林淑芬"), String::npos) << utf8(seen.text);
}

TEST_F(F10PageTest, ValuesThatNeedEncodingAskForTheSamePage)
{
    SimUser user;
    user.uid = "A&B=1 #林";
    user.pass = "9";
    user.site = "7C";
    user.realName = "測試員";
    user.F10 = "日結報表";
    sim->addUser(user);
    login(u"A&B=1 #林", u"9");
    ASSERT_EQ(MainForm->labUID->Text(), u"A&B=1 #林");
    sim->clearLog();
    const Seen seen = showAndRead([this] { pressF10(); });
    const std::string query = "uid=A%26B%3D1%20%23%E6%9E%97&site=7C&token=5937084&db=movrel";
    EXPECT_EQ(utf8(seen.browser.currentURL), expectedAddress(query));
    const auto requests = sim->requests("F10_page.php");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().rawPath, "/kovent/rest/F10_page.php?" + query);
    EXPECT_EQ(requests.back().query("uid"), "A&B=1 #林");
    EXPECT_NE(seen.text.find(u"測試員"), String::npos) << utf8(seen.text);
}

TEST_F(F10PageTest, WithoutADatabaseNameTheBackendRefusesAndTheWindowSaysNothing)
{
    login(u"2001", u"2468");
    RESTDataModule->config.reset();  // as if the configuration had no database name
    sim->clearLog();
    const Seen seen = showAndRead([this] { pressF10(); });
    ASSERT_EQ(seen.showings, 1);
    EXPECT_EQ(utf8(seen.address), expectedAddress("uid=2001&site=7C&token=5937084&db="));
    EXPECT_NE(seen.text.find(u"存取被拒"), String::npos) << utf8(seen.text);
    EXPECT_EQ(seen.text.find(u"合計"), String::npos) << utf8(seen.text);
    EXPECT_TRUE(plat::testing::boxes().empty());
}

TEST_F(F10PageTest, ACertificateTheBackendClientWouldRefuseIsRefused)
{
    login(u"2001", u"2468");
    // Another authority than the one that signed the simulator's certificate.
    BackendSimulator stranger;
    setenv("SSL_CERT_FILE", stranger.caFile().c_str(), 1);
    sim->clearLog();
    const Seen seen = showAndRead([this] { pressF10(); });
    ASSERT_EQ(seen.showings, 1);
    EXPECT_GE(seen.browser.finishedLoads, 1);
    EXPECT_FALSE(seen.browser.lastLoadSucceeded);
    EXPECT_TRUE(sim->requests("F10_page.php").empty()) << "the page was fetched over an untrusted connection";
    EXPECT_EQ(seen.text.find(u"林淑芬"), String::npos) << utf8(seen.text);
    EXPECT_TRUE(plat::testing::boxes().empty());
}

// The engine's own certificate store (the user's NSS database) trusts one authority, the program
// (SSL_CERT_FILE) another: the page loads exactly where the backend calls would go.
class F10TrustTest : public F10PageTest {
protected:
    void SetUp() override
    {
        // The engine reads its store once, when it starts: the store must be in place before.
        if (plat::browserEngineLoaded())
            GTEST_SKIP() << "the browser engine started earlier in this process; ctest runs each test alone";
        home = testfx::makeTempFolder("home");
        const std::filesystem::path store = home / ".pki" / "nssdb";
        std::filesystem::create_directories(store);
        engineTrusted = std::make_unique<BackendSimulator>();
        const std::string db = "sql:" + store.string();
        ASSERT_EQ(std::system(("certutil -N -d " + db + " --empty-password").c_str()), 0)
            << "certutil (libnss3-tools, installed by scripts/setup.sh) is needed";
        ASSERT_EQ(
            std::system(("certutil -A -d " + db + " -n engine-only -t C,, -i " + engineTrusted->caFile()).c_str()), 0);
        if (const char* before = std::getenv("HOME"))
            previousHome = before;
        setenv("HOME", home.c_str(), 1);
        F10PageTest::SetUp();
    }
    void TearDown() override
    {
        if (!IsSkipped())
            F10PageTest::TearDown();
        if (!home.empty()) {
            setenv("HOME", previousHome.c_str(), 1);
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        }
    }

    std::filesystem::path home;
    std::string previousHome;
    std::unique_ptr<BackendSimulator> engineTrusted;
};

TEST_F(F10TrustTest, ThePageIsTrustedExactlyAsTheBackendCalls)
{
    login(u"2001", u"2468");
    BackendSimulator stranger;  // an authority that neither store holds
    struct Case {
        const char* name;
        BackendSimulator* server;
        std::string programTrusts;
        bool loads;
    } cases[] = {
        {"an authority only in the engine's own store", engineTrusted.get(), stranger.caFile(), false},
        {"the program's authority", sim.get(), sim->caFile(), true},
        {"an authority in neither store", sim.get(), stranger.caFile(), false},
        {"an authority in both stores", engineTrusted.get(), engineTrusted->caFile(), true},
    };
    const String baseURL = RESTDataModule->RESTClient1->BaseURL();
    for (const Case& c : cases) {
        std::string base = c.server->baseUrl();
        RESTDataModule->RESTClient1->SetBaseURL(UTF8Decode(base));
        setenv("SSL_CERT_FILE", c.programTrusts.c_str(), 1);
        c.server->clearLog();
        const Seen seen = showAndRead([this] { pressF10(); });
        ASSERT_EQ(seen.showings, 1) << c.name;
        EXPECT_EQ(seen.browser.lastLoadSucceeded, c.loads) << c.name;
        EXPECT_EQ(seen.text.find(u"2001 林淑芬") != String::npos, c.loads) << c.name << ": " << utf8(seen.text);
        EXPECT_EQ(c.server->requests("F10_page.php").size(), c.loads ? 1u : 0u) << c.name;
        EXPECT_TRUE(plat::testing::boxes().empty()) << c.name;
    }
    RESTDataModule->RESTClient1->SetBaseURL(baseURL);
}

// Whatever the page itself asks for goes through the program's client, or nowhere: its relative
// addresses reach the backend without credentials, an absolute address of the network never, not
// even on a server that the engine's own store trusts and would fetch from by itself.
TEST_F(F10TrustTest, ThePagesOwnRequestsGoThroughTheProgramsClientOnly)
{
    login(u"2001", u"2468");
    std::string images;
    for (const BackendSimulator* server : {sim.get(), engineTrusted.get()})
        images += "<img src=\"https://" + server->host() + "/kovent/rest/absolute.png\">";
    SimOverride page =
        simAnswer(200, "<html><body><p>自訂頁</p><img src=\"relative.png\">" + images + "</body></html>");
    page.contentType = "text/html; charset=utf-8";
    sim->setOverride("F10_page.php", page);
    sim->clearLog();
    const Seen seen = showAndRead([this] { pressF10(); });
    ASSERT_EQ(seen.showings, 1);
    EXPECT_NE(seen.text.find(u"自訂頁"), String::npos) << utf8(seen.text);
    ASSERT_TRUE(sim->waitForRequests("relative.png", 1, 5000));
    for (const auto& r : sim->requests("relative.png"))
        EXPECT_EQ(r.header("Authorization"), "");
    EXPECT_TRUE(sim->requests("absolute.png").empty());
    EXPECT_TRUE(engineTrusted->requests("absolute.png").empty()) << "fetched by the engine past the client";
}

TEST_F(F10PageTest, OtherF10CaptionsDoNotOpenThePage)
{
    login(u"2001", u"2468");
    MainForm->btnF10->SetText(u"  F10 游標瞬移免費票");
    int shown = 0;
    plat::testing::setModalHandler([&shown](TForm* form) {
        ++shown;
        form->SetModalResult(mrCancel);
    });
    pressF10();
    EXPECT_TRUE(testfx::settle());
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(sim->requests("F10_page.php").empty());
}

}  // namespace
