#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "LoggedInFixture.h"
#include "platform/rest/Trust.h"
#include "reports/F10_Form.h"
#include "reports/F3_Form.h"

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
    // loading (and, when until is given, to show that text), records what is shown and leaves by
    // Esc.
    Seen showAndRead(const std::function<void()>& open, const String& until = String())
    {
        Seen seen;
        const int loadsBefore = plat::testing::browserState(F10_Form->WebBrowser1).finishedLoads;
        plat::testing::setModalHandler([&seen, loadsBefore, &until](TForm* form) {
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
            if (!until.empty())
                plat::testing::waitUntil(
                    [&] { return plat::testing::browserPageText(browser).find(until) != String::npos; }, 20000);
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

    // The page from another server than the backend's, with SSL_CERT_FILE naming trustFile: the
    // window composes its address from the backend client's base address.
    Seen showFrom(const BackendSimulator& server, const std::string& trustFile, const String& until = String())
    {
        const String baseURL = RESTDataModule->RESTClient1->BaseURL();
        RESTDataModule->RESTClient1->SetBaseURL(UTF8Decode(server.baseUrl()));
        setenv("SSL_CERT_FILE", trustFile.c_str(), 1);
        const Seen seen = showAndRead([this] { pressF10(); }, until);
        RESTDataModule->RESTClient1->SetBaseURL(baseURL);
        return seen;
    }

    // A file of the test's folder holding the certificates given (PEM), by its path.
    std::string trustFile(const std::string& name, const std::string& pem)
    {
        const std::filesystem::path path = folder / name;
        testfx::writeFile(path, pem);
        return path.string();
    }

    static std::string fileText(const std::string& path)
    {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

    // A server presenting a chain of the test's own making; with the backend's data when seeded.
    static std::unique_ptr<BackendSimulator> serverOf(const backendsim::ServerChain& chain, bool seed = false)
    {
        BackendSimOptions options;
        options.seed = seed;
        options.serverChain = chain;
        return std::make_unique<BackendSimulator>(options);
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
        EXPECT_EQ(r.header("Accept-Language").rfind("zh-TW", 0), 0u) << r.header("Accept-Language");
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

// The page's first script, inline and run before anything of the page is drawn, sees the page's
// area of the window at the window's scale: at every showing, the first after start included, and
// whatever size the window had at the showing before. Run again on a desktop scaled by its dpi
// (QT_SCALE_FACTOR), where the page's pixel ratio is the screen's times the window's scale.
TEST_F(F10PageTest, ThePagesFirstScriptSeesThePageAreaAtTheWindowsScale)
{
    login(u"2001", u"2468");
    sim->setOverride(
        "F10_page.php",
        simPage("<!DOCTYPE html><html><head><script>fetch('size.php?w=' + innerWidth + '&h=' + "
                "innerHeight + '&r=' + devicePixelRatio);</script></head><body><p>日結</p></body></html>"));
    const struct SalesWindow {
        int width, height;
    } salesWindows[] = {{1024, 768}, {1440, 1080}, {800, 600}, {1440, 1080}, {1280, 1004}};
    for (const SalesWindow& sales : salesWindows) {
        SCOPED_TRACE(std::to_string(sales.width) + "x" + std::to_string(sales.height));
        MainForm->SetClientSize(sales.width, sales.height);
        ASSERT_TRUE(
            plat::testing::waitUntil([&] { return MainForm->ScaledLayout1->PixelHeight() == sales.height; }, 2000));
        sim->clearLog();
        int showings = 0, pageWidth = 0, pageHeight = 0;
        float scale = 0;
        plat::testing::setModalHandler([&](TForm* form) {
            ASSERT_EQ(form, F10_Form);
            ++showings;
            plat::testing::waitUntil([this] { return !sim->requests("size.php").empty(); }, 60000);
            pageWidth = F10_Form->WebBrowser1->PixelWidth();
            pageHeight = F10_Form->WebBrowser1->PixelHeight();
            scale = F10_Form->ScaledLayout1->childScaleY();
            plat::testing::pressKey(vkEscape, 0, 0, F10_Form);
        });
        pressF10();
        EXPECT_TRUE(testfx::settle());
        plat::testing::setModalHandler(nullptr);
        ASSERT_EQ(showings, 1);
        const auto sizes = sim->requests("size.php");
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(std::stod(sizes[0].query("r")), scale * plat::testing::screenPixelRatio(), 0.01)
            << sizes[0].rawPath;
        EXPECT_NEAR(std::stoi(sizes[0].query("w")), pageWidth / scale, 1.0) << sizes[0].rawPath;
        EXPECT_NEAR(std::stoi(sizes[0].query("h")), pageHeight / scale, 1.0) << sizes[0].rawPath;
    }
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

// A page whose certificate is refused says so in its area, with the reason the program's check
// found, as a browser's certificate warning does, instead of the engine's page for a site that
// cannot be reached; no request of the page reaches that server.
TEST_F(F10PageTest, ARefusedCertificateIsToldWithItsReason)
{
    login(u"2001", u"2468");
    BackendSimulator stranger;  // an authority the program does not trust
    const std::string names = "DNS:localhost,IP:127.0.0.1";
    struct Case {
        const char* name;
        backendsim::ChainShape shape;
        bool authorityTrusted;
        plat::ChainVerdict reason;
    } cases[] = {
        {"an authority the program does not trust",
         {.serverNames = names},
         false,
         plat::ChainVerdict::UnknownAuthority},
        {"expired", {.serverNames = names, .expired = true}, true, plat::ChainVerdict::Expired},
        {"issued for another host", {.serverNames = "DNS:backend.example"}, true, plat::ChainVerdict::OtherHost},
        {"a client's certificate",
         {.serverNames = names, .extendedKeyUsage = "clientAuth"},
         true,
         plat::ChainVerdict::NotForServers},
        {"an RSA key of 1024 bits", {.serverNames = names, .weakKey = true}, true, plat::ChainVerdict::TooWeak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto server = serverOf(backendsim::makeServerChain(c.shape));
        const Seen seen = showFrom(*server, c.authorityTrusted ? server->caFile() : stranger.caFile(), u"原因");
        ASSERT_EQ(seen.showings, 1);
        EXPECT_FALSE(seen.browser.lastLoadSucceeded);
        EXPECT_TRUE(server->requests().empty()) << "the page was fetched over a refused certificate";
        EXPECT_NE(seen.text.find(u"伺服器的憑證遭到拒絕"), String::npos) << utf8(seen.text);
        EXPECT_NE(seen.text.find(u"127.0.0.1"), String::npos) << utf8(seen.text);
        EXPECT_NE(seen.text.find(UTF8Decode(plat::chainRefusalText(c.reason))), String::npos) << utf8(seen.text);
        EXPECT_EQ(seen.text.find(u"無法連上這個網站"), String::npos) << utf8(seen.text);
        EXPECT_TRUE(plat::testing::boxes().empty());
    }
}

// An image of the page from another server is judged for that server's own host: a certificate
// naming only the page's host lets nothing through to it, one naming its own host does. The
// page itself stays as it is.
TEST_F(F10PageTest, AnImageFromAnotherServerIsTrustedForItsOwnHostOnly)
{
    login(u"2001", u"2468");
    const auto pageHostOnly = serverOf(backendsim::makeServerChain({.serverNames = "IP:127.0.0.1"}));
    const auto ownHost = serverOf(backendsim::makeServerChain({.serverNames = "DNS:localhost"}));
    SimOverride image = simAnswer(200, "not really a png");
    image.contentType = "image/png";
    for (BackendSimulator* server : {pageHostOnly.get(), ownHost.get()})
        server->setOverride("pic.png", image);
    const auto picture = [](const BackendSimulator& server) {
        return "<img src=\"https://localhost:" + std::to_string(server.port()) +
            "/kovent/rest/pic.png\" onload=\"done()\" onerror=\"done()\">";
    };
    sim->setOverride("F10_page.php",
                     simPage("<p>頁面</p><script>let left = 2; function done() { if (--left == 0) " +
                             std::string("document.body.append('兩張圖完成'); }</script>") + picture(*pageHostOnly) +
                             picture(*ownHost)));
    // The program trusts the backend's authority and the authorities of both image servers.
    const std::string trusted = trustFile(
        "three.pem", fileText(sim->caFile()) + fileText(pageHostOnly->caFile()) + fileText(ownHost->caFile()));
    const Seen seen = showFrom(*sim, trusted, u"兩張圖完成");
    ASSERT_EQ(seen.showings, 1);
    EXPECT_TRUE(seen.browser.lastLoadSucceeded);
    EXPECT_NE(seen.text.find(u"頁面"), String::npos) << utf8(seen.text);
    EXPECT_NE(seen.text.find(u"兩張圖完成"), String::npos) << utf8(seen.text);
    EXPECT_TRUE(pageHostOnly->requests().empty())
        << "a certificate for the page's host let an image of localhost through";
    EXPECT_EQ(ownHost->requests("pic.png").size(), 1u) << "a certificate for its own host kept an image out";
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

// A server is trusted when the engine's own store trusts it, or else when the program's store
// (SSL_CERT_FILE) verifies both its chain and its host name; otherwise no request of the page
// reaches it.
TEST_F(F10TrustTest, ThePageTrustsTheEnginesStoreAndTheProgramsStore)
{
    login(u"2001", u"2468");
    BackendSimulator stranger;  // an authority that neither store holds
    BackendSimOptions otherName;
    otherName.certificateNames = "DNS:backend.example";
    BackendSimulator wrongHost(otherName);
    const backendsim::ServerChain intermediateChain =
        backendsim::makeServerChain({.serverNames = "IP:127.0.0.1", .throughIntermediate = true});
    const auto throughIntermediate = serverOf(intermediateChain, true);
    const auto commonNameOnly =
        serverOf(backendsim::makeServerChain({.serverNames = "", .commonName = "127.0.0.1"}), true);
    struct Case {
        const char* name;
        BackendSimulator* server;
        std::string programTrusts;
        bool loads;
    } cases[] = {
        {"an authority only in the engine's own store", engineTrusted.get(), stranger.caFile(), true},
        {"an authority only in the program's store", sim.get(), sim->caFile(), true},
        {"an authority in neither store", sim.get(), stranger.caFile(), false},
        {"an authority in both stores", engineTrusted.get(), engineTrusted->caFile(), true},
        {"the program's authority on a certificate for another host", &wrongHost, wrongHost.caFile(), false},
        // As for the backend calls, an intermediate authority of the trusted file ends a chain.
        {"only the intermediate authority in the program's store", throughIntermediate.get(),
         trustFile("intermediate.pem", intermediateChain.intermediateCertificatePem), true},
        // As for the backend calls, a certificate without any DNS or IP subjectAltName names its
        // host in its common name, an address as well as a name.
        {"the page's address only in the certificate's common name", commonNameOnly.get(), commonNameOnly->caFile(),
         true},
    };
    const String baseURL = RESTDataModule->RESTClient1->BaseURL();
    for (const Case& c : cases) {
        std::string base = c.server->baseUrl();
        RESTDataModule->RESTClient1->SetBaseURL(UTF8Decode(base));
        setenv("SSL_CERT_FILE", c.programTrusts.c_str(), 1);
        c.server->clearLog();
        const int openBefore = c.server->openConnections();
        const Seen seen = showAndRead([this] { pressF10(); });
        ASSERT_EQ(seen.showings, 1) << c.name;
        EXPECT_EQ(seen.browser.lastLoadSucceeded, c.loads) << c.name;
        EXPECT_EQ(seen.text.find(u"2001 林淑芬") != String::npos, c.loads) << c.name << ": " << utf8(seen.text);
        EXPECT_EQ(c.server->requests("F10_page.php").size(), c.loads ? 1u : 0u) << c.name;
        if (!c.loads) {
            for (const auto& r : c.server->requests())
                ADD_FAILURE() << c.name << ": a request reached an untrusted server: " << r.method << ' ' << r.rawPath;
        }
        EXPECT_TRUE(plat::testing::boxes().empty()) << c.name;
        // The closed page's connections close with it. Until then a request it made while it was
        // shown (the engine asks for the page's icon as it finishes loading) may still be on its
        // way, and would be taken for one of the next showing.
        EXPECT_TRUE(c.server->waitForOpenConnections(openBefore, 30000))
            << c.name << ": a connection of the closed page stays open for the next showing";
    }
    RESTDataModule->RESTClient1->SetBaseURL(baseURL);
}

// What ordinary report pages use, loaded by the engine itself: every request of the page reaches
// the backend as the page made it, without the backend calls' credentials.
TEST_F(F10PageTest, ThePageLoadsWhatItAsksForAsABrowserDoes)
{
    login(u"2001", u"2468");
    const std::string absolute = "https://" + sim->host() + "/kovent/rest/abs.png";
    const std::string report =
        "<script>function report(t) { (document.body || document.documentElement).append(t); }</script>";
    SimOverride image = simAnswer(200, "not really a png");
    image.contentType = "image/png";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, SimOverride>> routes;  // the page is F10_page.php
        String shows;                                             // once the page has done its work
        std::function<void(const Seen&)> check;
    } cases[] = {
        {"an absolute image on the backend's own host and a relative one",
         {{"F10_page.php",
           simPage(report + "<img src=\"" + absolute + "\" onload=\"report('絕對完成')\" " +
                   "onerror=\"report('絕對完成')\"><img src=\"relative.png\">")},
          {"abs.png", image},
          {"relative.png", image}},
         u"絕對完成",
         [this](const Seen&) {
             ASSERT_TRUE(sim->waitForRequests("relative.png", 1, 5000));
             const auto asked = sim->requests("abs.png");
             ASSERT_EQ(asked.size(), 1u);
             EXPECT_EQ(asked[0].rawPath, "/kovent/rest/abs.png");
             for (const auto& r : sim->requests())
                 EXPECT_EQ(r.header("Authorization"), "") << r.rawPath;
         }},
        {"fetch() of a file beside the page",
         {{"F10_page.php",
           simPage(report + "<script>fetch('beside.txt').then(r => r.text()).then(t => report('讀到:' + t), " +
                   "e => report('失敗:' + e)).finally(() => report('完成'));</script>")},
          {"beside.txt",
           [] {
               SimOverride text = simAnswer(200, "旁邊的檔案");
               text.contentType = "text/plain; charset=utf-8";
               return text;
           }()}},
         u"完成",
         [](const Seen& seen) { EXPECT_NE(seen.text.find(u"讀到:旁邊的檔案"), String::npos) << utf8(seen.text); }},
        {"a posted form, body included",
         {{"F10_page.php",
           simPage("<form method=\"post\" action=\"posted.php\"><input name=\"a\" " +
                   std::string("value=\"1 2&林\"><input name=\"b\" value=\"日結\"></form>") +
                   "<script>document.forms[0].submit();</script>")},
          {"posted.php", simPage("<p>收到表單</p>")}},
         u"收到表單",
         [this](const Seen&) {
             const auto posted = sim->requests("posted.php");
             ASSERT_EQ(posted.size(), 1u);
             EXPECT_EQ(posted[0].method, "POST");
             EXPECT_EQ(posted[0].rawPath, "/kovent/rest/posted.php");
             EXPECT_EQ(posted[0].header("Content-Type"), "application/x-www-form-urlencoded");
             EXPECT_EQ(posted[0].body, "a=1+2%26%E6%9E%97&b=%E6%97%A5%E7%B5%90");
             EXPECT_EQ(posted[0].header("Authorization"), "");
         }},
        {"a 302 to another path, whose relative image is asked for under that path",
         {{"F10_page.php", simRedirect(302, "/kovent/rest/moved/daily.php?x=1")},
          {"moved/daily.php",
           simPage(report + "<p>搬過的頁</p><img src=\"pic.png\" onload=\"report('圖完成')\" " +
                   "onerror=\"report('圖完成')\">")},
          {"moved/pic.png", image}},
         u"圖完成",
         [this](const Seen& seen) {
             EXPECT_NE(seen.text.find(u"搬過的頁"), String::npos) << utf8(seen.text);
             EXPECT_EQ(utf8(seen.browser.currentURL), "https://" + sim->host() + "/kovent/rest/moved/daily.php?x=1");
             const auto pictures = sim->requests("moved/pic.png");
             ASSERT_EQ(pictures.size(), 1u);
             EXPECT_EQ(pictures[0].rawPath, "/kovent/rest/moved/pic.png");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearOverrides();
        for (const auto& [endpoint, answer] : c.routes)
            sim->setOverride(endpoint, answer);
        sim->clearLog();
        const Seen seen = showAndRead([this] { pressF10(); }, c.shows);
        ASSERT_EQ(seen.showings, 1);
        EXPECT_NE(seen.text.find(c.shows), String::npos) << utf8(seen.text);
        // The page itself was asked for at the address the window composed.
        const auto pages = sim->requests("F10_page.php");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].rawPath, "/kovent/rest/F10_page.php?uid=2001&site=7C&token=5937084&db=movrel");
        c.check(seen);
        EXPECT_TRUE(plat::testing::boxes().empty());
    }
    sim->clearOverrides();
}

// The page goes back and forth through what it showed, as in a browser: its links and its posted
// forms, by the engine's Back and Forward, the mouse's back and forward buttons and the page's own
// history.back(); never to the empty page the showing started on, which would leave the page area
// white.
TEST_F(F10PageTest, BackAndForwardGoOnlyThroughWhatThePageShowed)
{
    login(u"2001", u"2468");
    // A link or a form's button over the whole page, so that a click in the middle of the window
    // follows it.
    const std::string whole = "style=\"position: fixed; left: 0; top: 0; width: 100%; height: 100%\"";
    const std::string link = "<p>日結頁</p><a href=\"next.php\" " + whole + ">往下</a>";
    const std::string form =
        "<p>日結頁</p><form method=\"post\" action=\"posted.php\"><input type=\"hidden\" name=\"a\" value=\"1\">"
        "<button " +
        whole + ">送出</button></form>";
    enum class Step { Back, Forward, BackButton, ForwardButton, Click };
    struct Move {
        Step step;
        const char16_t* shows;  // the page then shown
        int back, forward;      // the entries behind and ahead of it then
        bool stays;             // nothing to go to: the page shown stays as it is
    };
    const struct Case {
        const char* name;
        std::string page;
        std::vector<Move> moves;
    } cases[] = {
        {"the page's own history.back() at once", "<script>history.back();</script>" + link, {}},
        {"Back and the back button on the fresh page",
         link,
         {{Step::Back, u"日結頁", 0, 0, true},
          {Step::BackButton, u"日結頁", 0, 0, true},
          {Step::ForwardButton, u"日結頁", 0, 0, true}}},
        {"a link, back and forth",
         link,
         {{Step::Click, u"第二頁", 1, 0, false},
          {Step::Back, u"日結頁", 0, 1, false},
          {Step::Back, u"日結頁", 0, 1, true},
          {Step::Forward, u"第二頁", 1, 0, false},
          {Step::Forward, u"第二頁", 1, 0, true},
          {Step::BackButton, u"日結頁", 0, 1, false},
          {Step::BackButton, u"日結頁", 0, 1, true}}},
        {"a posted form, then two backs",
         form,
         {{Step::Click, u"收到表單", 1, 0, false},
          {Step::Back, u"日結頁", 0, 1, false},
          {Step::Back, u"日結頁", 0, 1, true}}},
    };
    sim->setOverride("next.php", simPage("<p>第二頁</p>"));
    sim->setOverride("posted.php", simPage("<p>收到表單</p>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setOverride("F10_page.php", simPage(c.page));
        int showings = 0;
        plat::testing::setModalHandler([&](TForm* form) {
            ASSERT_EQ(form, F10_Form);
            ++showings;
            TWebBrowser* browser = F10_Form->WebBrowser1;
            const auto shows = [browser](const char16_t* text) {
                return plat::testing::browserPageText(browser).find(text) != String::npos;
            };
            const auto expectAt = [&](const char16_t* text, int back, int forward, const std::string& when) {
                // The history as the engine tells it once the page shown has come.
                EXPECT_TRUE(plat::testing::waitUntil(
                    [&] {
                        const auto state = plat::testing::browserState(browser);
                        return shows(text) && state.entriesBack == back && state.entriesForward == forward;
                    },
                    20000))
                    << when << ": " << utf8(plat::testing::browserPageText(browser));
                const auto state = plat::testing::browserState(browser);
                EXPECT_EQ(state.entriesBack, back) << when;
                EXPECT_EQ(state.entriesForward, forward) << when;
            };
            expectAt(u"日結頁", 0, 0, "the fresh page");
            // A back at once would have gone by the time the page has drawn: it stays then.
            const String fresh = plat::testing::browserState(browser).currentURL;
            EXPECT_FALSE(plat::testing::waitUntil(
                [&] { return plat::testing::browserState(browser).currentURL != fresh || !shows(u"日結頁"); }, 1500))
                << "the page went elsewhere: " << utf8(plat::testing::browserState(browser).currentURL);
            int index = 0;
            for (const Move& move : c.moves) {
                const std::string when = "move " + std::to_string(++index);
                const auto before = plat::testing::browserState(browser);
                switch (move.step) {
                case Step::Back: plat::testing::browserGoInHistory(browser, true); break;
                case Step::Forward: plat::testing::browserGoInHistory(browser, false); break;
                case Step::BackButton: plat::testing::mouseSideButton(browser, true); break;
                case Step::ForwardButton: plat::testing::mouseSideButton(browser, false); break;
                case Step::Click: plat::testing::mouseClick(browser); break;
                }
                if (move.stays) {
                    EXPECT_FALSE(plat::testing::waitUntil(
                        [&] {
                            const auto now = plat::testing::browserState(browser);
                            return now.currentURL != before.currentURL || now.finishedLoads != before.finishedLoads ||
                                !shows(move.shows);
                        },
                        1500))
                        << when << ": went to " << utf8(plat::testing::browserState(browser).currentURL);
                }
                expectAt(move.shows, move.back, move.forward, when);
            }
            plat::testing::pressKey(vkEscape, 0, 0, F10_Form);
        });
        pressF10();
        EXPECT_TRUE(testfx::settle());
        plat::testing::setModalHandler(nullptr);
        ASSERT_EQ(showings, 1);
        const auto posted = sim->requests("posted.php");
        for (const auto& r : posted)
            EXPECT_EQ(r.method, "POST");
    }
    sim->clearOverrides();
}

// The engine's time-outs, not the backend calls' 30 s.
TEST_F(F10PageTest, APageAnsweringAfterThirtyFiveSecondsIsShown)
{
    login(u"2001", u"2468");
    sim->setOverride("F10_page.php", simDelayed(35000));
    const Seen seen = showAndRead([this] { pressF10(); });
    ASSERT_EQ(seen.showings, 1);
    EXPECT_TRUE(seen.browser.lastLoadSucceeded);
    EXPECT_NE(seen.text.find(u"2001 林淑芬"), String::npos) << utf8(seen.text);
}

// The engine's own page for a server that cannot be reached reads in Chinese, as everything else.
TEST_F(F10PageTest, TheEnginesOwnPagesAreInChinese)
{
    login(u"2001", u"2468");
    const String baseURL = RESTDataModule->RESTClient1->BaseURL();
    RESTDataModule->RESTClient1->SetBaseURL(u"https://127.0.0.1:1/kovent/rest/");
    const Seen seen = showAndRead([this] { pressF10(); });
    RESTDataModule->RESTClient1->SetBaseURL(baseURL);
    ASSERT_EQ(seen.showings, 1);
    EXPECT_FALSE(seen.browser.lastLoadSucceeded);
    EXPECT_NE(seen.text.find(u"無法連上這個網站"), String::npos) << utf8(seen.text);
    EXPECT_TRUE(plat::testing::boxes().empty());
}

// Nothing of one showing is there at the next: storage, cookies and cache start empty.
TEST_F(F10PageTest, WhatAPageStoredIsGoneAtTheNextShowing)
{
    login(u"2001", u"2468");
    SimOverride page = simPage(R"(<p id="r"></p><img src="cached.png"><script>
        const seen = [];
        seen.push('local=' + (localStorage.getItem('k') || '空'));
        seen.push('session=' + (sessionStorage.getItem('k') || '空'));
        seen.push('cookie=' + (document.cookie.includes('k=1') ? document.cookie : '空'));
        localStorage.setItem('k', '存過');
        sessionStorage.setItem('k', '存過');
        document.cookie = 'k=1; max-age=3600';
        const open = indexedDB.open('daily', 1);
        open.onupgradeneeded = () => { open.result.createObjectStore('s'); seen.push('idb=空'); };
        open.onsuccess = () => {
            if (!seen.some(s => s.startsWith('idb='))) seen.push('idb=存過');
            document.getElementById('r').textContent = seen.join(' ') + ' 完成';
        };
        open.onerror = () => { document.getElementById('r').textContent = seen.join(' ') + ' idb=無 完成'; };
        </script>)");
    page.headers = {{"Set-Cookie", "server=1; Max-Age=3600; Path=/"}};
    SimOverride cached = simAnswer(200, "not really a png");
    cached.contentType = "image/png";
    cached.headers = {{"Cache-Control", "max-age=3600"}};
    sim->setOverride("F10_page.php", page);
    sim->setOverride("cached.png", cached);
    const String empty = u"local=空 session=空 cookie=空 idb=空 完成";
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        sim->clearLog();
        const Seen seen = showAndRead([this] { pressF10(); }, u"完成");
        ASSERT_EQ(seen.showings, 1);
        EXPECT_NE(seen.text.find(empty), String::npos) << utf8(seen.text);
        const auto pages = sim->requests("F10_page.php");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].header("Cookie"), "");
        EXPECT_TRUE(sim->waitForRequests("cached.png", 1, 5000)) << "answered from an earlier showing's cache";
    }
}

// Closing the window ends its page: its scripts and timers stop, a box it would show later never
// comes, and the cashier's next key acts.
class F10ClosedPageTest : public F10PageTest {
protected:
    void SetUp() override
    {
        F10PageTest::SetUp();
        // Any window of the toolkit's own on screen that is none of the program's: a page's box
        // outside its window. Closed when seen, so that nothing waits for a person.
        strayWatch = new QTimer();
        QObject::connect(strayWatch, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->property("tform").isValid() ||
                    (w->windowFlags() & (Qt::Popup | Qt::ToolTip)) == Qt::Popup ||
                    (w->windowFlags() & Qt::ToolTip) == Qt::ToolTip)
                    continue;
                ++strayWindows;
                if (auto* box = qobject_cast<QDialog*>(w))
                    box->reject();
                else
                    w->close();
            }
        });
        strayWatch->start(20);
    }
    void TearDown() override
    {
        delete strayWatch;
        F10PageTest::TearDown();
    }

    // After the window closed: nothing of the page on screen, no more requests of its timers, and
    // F3 opens its window.
    void expectPageEnded(const char* what)
    {
        const size_t ticksAtClose = sim->requests("tick.png").size();
        EXPECT_FALSE(plat::testing::waitUntil([this] { return strayWindows > 0; }, 4000)) << what;
        EXPECT_EQ(strayWindows, 0) << what << ": a box of the closed page came up";
        EXPECT_LE(sim->requests("tick.png").size(), ticksAtClose + 1) << what << ": the closed page's timer runs on";
        EXPECT_EQ(utf8(plat::testing::browserState(F10_Form->WebBrowser1).boxText), "") << what;
        std::vector<TForm*> opened;
        plat::testing::setModalHandler([&opened](TForm* form) {
            opened.push_back(form);
            form->SetModalResult(mrCancel);
        });
        MainForm->StringGrid1->SetFocus();
        press(vkF3);
        EXPECT_TRUE(plat::testing::waitUntil([&opened] { return !opened.empty(); }, 5000)) << what;
        EXPECT_TRUE(testfx::settle());
        plat::testing::setModalHandler(nullptr);
        ASSERT_EQ(opened.size(), 1u) << what;
        EXPECT_EQ(opened[0], F3_Form) << what;
    }

    QTimer* strayWatch = nullptr;
    int strayWindows = 0;
};

TEST_F(F10ClosedPageTest, AnAlertDueAfterTheWindowClosedNeverComes)
{
    login(u"2001", u"2468");
    sim->setOverride("F10_page.php", simPage(R"(<p>頁面</p><script>
        setTimeout(() => alert('遲來的訊息'), 3000);
        setInterval(() => { new Image().src = 'tick.png?' + Date.now(); }, 100);
        </script>)"));
    int showings = 0;
    plat::testing::setModalHandler([this, &showings](TForm* form) {
        ++showings;
        ASSERT_EQ(form, F10_Form);
        // Closed while the page's timers run, well before the alert is due.
        EXPECT_TRUE(sim->waitForRequests("tick.png", 3, 20000));
        plat::testing::pressKey(vkEscape, 0, 0, F10_Form);
    });
    pressF10();
    EXPECT_TRUE(testfx::settle());
    plat::testing::setModalHandler(nullptr);
    ASSERT_EQ(showings, 1);
    EXPECT_FALSE(F10_Form->Visible());
    expectPageEnded("an alert 3 s after loading");
}

// A page that shows box after box keeps the window's own buttons: the cashier answers a box with
// Enter or Esc, as in a browser, or closes the window by 返回 or the close box, and the page ends
// with it.
TEST_F(F10ClosedPageTest, APageLoopingOnAlertDoesNotLockTheCounter)
{
    login(u"2001", u"2468");
    sim->setOverride("F10_page.php", simPage(R"(<p>頁面</p><script>
        setInterval(() => { new Image().src = 'tick.png?' + Date.now(); }, 100);
        setTimeout(() => { for (let i = 1; ; ++i) alert('第' + i + '次'); }, 300);
        </script>)"));
    struct Way {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"返回", [] { plat::testing::clickControl(F10_Form->btnOK); }},
        {"the close box", [] { plat::testing::requestClose(F10_Form); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const int watchdogBefore = plat::testing::watchdogFirings();
        int showings = 0;
        plat::testing::setModalHandler([&showings](TForm* form) {
            ++showings;
            EXPECT_EQ(form, F10_Form);
        });
        // A box waits for the cashier as the page's script waits for it, so the boxes are read and
        // answered as they come, from a timer, as a cashier would.
        std::vector<std::string> boxes;
        QTimer cashier;
        QObject::connect(&cashier, &QTimer::timeout, [&] {
            const std::string text = utf8(plat::testing::browserState(F10_Form->WebBrowser1).boxText);
            if (text.empty() || (!boxes.empty() && boxes.back() == text))
                return;
            boxes.push_back(text);
            if (boxes.size() == 1)
                plat::testing::pressKey(vkReturn, 0, 0, F10_Form);  // Enter answers the page's box
            else if (boxes.size() == 2)
                plat::testing::pressKey(vkEscape, 0, 0, F10_Form);  // and so does Esc
            else if (boxes.size() == 3)
                way.close();
        });
        cashier.start(20);
        pressF10();
        cashier.stop();
        EXPECT_TRUE(testfx::settle());
        plat::testing::setModalHandler(nullptr);
        ASSERT_EQ(showings, 1);
        EXPECT_EQ(boxes, (std::vector<std::string>{"第1次", "第2次", "第3次"}));
        EXPECT_FALSE(F10_Form->Visible());
        EXPECT_EQ(plat::testing::watchdogFirings(), watchdogBefore) << "only the watchdog closed the window";
        expectPageEnded(way.name);
    }
}

// A file field of the page opens no file chooser on the counter, under the same watch for windows
// of the toolkit's own, and the page gets none of the counter's files.
class F10FileFieldTest : public F10ClosedPageTest { };

TEST_F(F10FileFieldTest, AClickedFileFieldOpensNoChooserAndStaysEmpty)
{
    login(u"2001", u"2468");
    // The field covers the whole page, so that a click in the middle of the window is on it.
    sim->setOverride("F10_page.php", simPage(R"(<p id="r">頁面</p>
        <input type="file" id="f" style="position: fixed; left: 0; top: 0; width: 100%; height: 100%">
        <script>
        const f = document.getElementById('f');
        const tell = what => { document.getElementById('r').textContent = what + ' 檔案數:' + f.files.length; };
        f.addEventListener('click', () => tell('按過'));
        f.addEventListener('change', () => tell('選過'));
        </script>)"));
    int showings = 0;
    String text;
    plat::testing::setModalHandler([&](TForm* form) {
        ++showings;
        ASSERT_EQ(form, F10_Form);
        TWebBrowser* browser = F10_Form->WebBrowser1;
        ASSERT_TRUE(plat::testing::waitUntil(
            [&] { return plat::testing::browserPageText(browser).find(u"頁面") != String::npos; }, 60000));
        plat::testing::mouseClick(browser);
        EXPECT_TRUE(plat::testing::waitUntil(
            [&] { return plat::testing::browserPageText(browser).find(u"按過") != String::npos; }, 20000))
            << "the click did not reach the field";
        // A chooser would come up as the engine takes the click.
        EXPECT_FALSE(plat::testing::waitUntil([this] { return strayWindows > 0; }, 4000));
        text = plat::testing::browserPageText(browser);
        plat::testing::pressKey(vkEscape, 0, 0, F10_Form);
    });
    pressF10();
    EXPECT_TRUE(testfx::settle());
    plat::testing::setModalHandler(nullptr);
    ASSERT_EQ(showings, 1);
    EXPECT_EQ(strayWindows, 0) << "a file chooser opened on the counter";
    EXPECT_NE(text.find(u"檔案數:0"), String::npos) << utf8(text);
    EXPECT_EQ(text.find(u"選過"), String::npos) << utf8(text);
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
