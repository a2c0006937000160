/*
 * Builds the data module on a temporary program folder holding the site ini files, then checks the
 * settings it derives. The config object always ends with ten members, even when a start-up fault
 * is reported as a plain box and the application is marked to terminate. The only exception is a
 * missing site file, which gives an exception box and no config at all. Tag records which file was
 * read: 1 for yunkan.ini, 2 for tea.ini, 0 for none. The last test checks the rule that turns a
 * server setting into the base address.
 */
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "services/DM.h"

namespace {

using plat::testing::BoxKind;

// The data module made on a program folder holding the given site files.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test reads from its own folder; boxes and the terminated flag are cleared because
        // an earlier test may have left them set.
        folder = testfx::makeTempFolder("config");
        OverrideProgramFolder(UTF8Decode(folder.string()));
        plat::testing::clearBoxes();
        Application->ClearTerminated();
    }
    void TearDown() override
    {
        delete RESTDataModule;
        OverrideProgramFolder(u"");
        Application->ClearTerminated();
        // Pending events are drained before the folder is removed.
        testfx::settle();
        std::filesystem::remove_all(folder);
    }
    // An empty yunkan string writes no yunkan.ini; tea.ini is written only when withTea is set, so
    // an empty tea file differs from no file. Tests reach the module through RESTDataModule.
    TRESTDataModule* make(const std::string& yunkan, const std::string& tea = std::string(), bool withTea = false)
    {
        if (!yunkan.empty())
            testfx::writeFile(folder / "yunkan.ini", yunkan);
        if (withTea)
            testfx::writeFile(folder / "tea.ini", tea);
        return new TRESTDataModule();
    }
    // Non-ASCII text stays as written, while slashes are still escaped as \/.
    std::string configText() { return UTF8Encode(RESTDataModule->config->ToJSON(TJSONOutput::NonAsciiAsIs)); }
    std::filesystem::path folder;
};

TEST_F(ConfigTest, FirstSiteConfigMembersInOrderWithTheirTypes)
{
    make("[SQLCA]\r\nPLACEID=71\r\nPort=3\r\nSERVER=127.0.0.1:8443\r\nSN=12345678\r\nDebug=1\r\n");
    EXPECT_EQ(RESTDataModule->Tag, 1);
    EXPECT_EQ(
        configText(),
        R"({"debug":true,"mySite":"71","myLogo":"","myPort":3,"myURL":"https:\/\/127.0.0.1:8443\/kovent\/rest\/",)"
        R"("mySN":"12345678","myDB":"movrel","myTitle":"雲澗自然教育園區","myVersion":"v12.62.19",)"
        R"("myCaption":"嵐峰園務署售票系統 v12.62.19"})");
    // The client's base URL is myURL without its trailing slash.
    EXPECT_EQ(RESTDataModule->RESTClient1->BaseURL(), u"https://127.0.0.1:8443/kovent/rest");
    // Three seconds to connect, then thirty for the reply.
    EXPECT_EQ(RESTDataModule->RESTClient1->ConnectTimeout, 3000);
    EXPECT_EQ(RESTDataModule->RESTClient1->ReadTimeout, 30000);
    EXPECT_EQ(RESTDataModule->HTTPBasicAuthenticator1->Username, u"DB");
    EXPECT_EQ(RESTDataModule->HTTPBasicAuthenticator1->Password, u"movrel");
    EXPECT_TRUE(plat::testing::boxes().empty());
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(ConfigTest, BothFilesPresentTakesTheFirstSite)
{
    // tea.ini's different site is ignored when yunkan.ini exists.
    make("[SQLCA]\nPLACEID=71\nPort=1\n", "[SQLCA]\nPLACEID=7C\nPort=2\nTitle=Tea\n", true);
    EXPECT_EQ(RESTDataModule->Tag, 1);
    EXPECT_EQ(GetValueStr(RESTDataModule->config.get(), u"mySite", u""), u"71");
}

TEST_F(ConfigTest, SecondSiteDefaults)
{
    // With only tea.ini, DB="" gives an empty myDB rather than the default. The missing server
    // falls back to a default plain-http address.
    make("", "[SQLCA]\nPLACEID=7C\nPort=2\nDB=\"\"\n", true);
    EXPECT_EQ(RESTDataModule->Tag, 2);
    EXPECT_EQ(GetValueStr(RESTDataModule->config.get(), u"mySN", u""), u"73065514");
    EXPECT_EQ(GetValueStr(RESTDataModule->config.get(), u"myTitle", u""), u"松崗自然教育園區");
    EXPECT_EQ(GetValueStr(RESTDataModule->config.get(), u"myDB", u"x"), u"");  // an empty value is no missing key
    EXPECT_EQ(RESTDataModule->RESTClient1->BaseURL(), u"http://192.168.20.20:65080/kovent/rest");
}

TEST_F(ConfigTest, StartUpFaultsShowTheirMessagesInOrder)
{
    struct Case {
        std::string body;
        std::vector<String> messages;
    } cases[] = {
        {"[SQLCA]\nPort=1\n", {u"站台編號未正確設定(請在ini檔補上PLACEID=\"7x\")"}},
        {"[SQLCA]\nPLACEID=\nPort=1\n", {u"站台編號未正確設定(請在ini檔補上PLACEID=\"7x\")"}},
        {"[SQLCA]\nPLACEID=8\nPort=1\n", {u"站台編號未正確設定(請在ini檔補上PLACEID=\"7x\")"}},
        {"[SQLCA]\nPLACEID=71\nPort=abc\n", {u"印表機埠號未正確設定"}},
        {"[SQLCA]\nPLACEID=71\nPort=0\n", {u"印表機埠號未正確設定"}},
        {"[SQLCA]\nPLACEID=71\n", {u"印表機埠號未正確設定"}},
        {"", {u"站台編號未正確設定(請在ini檔補上PLACEID=\"7x\")", u"印表機埠號未正確設定"}},
        {"[SQLCA]\nPLACEID=7\nPort=-1\n", {}},
        {"[SQLCA]\nPLACEID=\"7x\"\nPort=1\n", {}},
        {"[sqlca]\n placeid = 71 \nPORT=3\n", {}},
        {"[Other]\nPLACEID=71\nPort=1\n",
         {u"站台編號未正確設定(請在ini檔補上PLACEID=\"7x\")", u"印表機埠號未正確設定"}},
    };
    // Each case rebuilds the module. An empty body is written as "\n" so that the file exists and
    // the fault path is taken, not the missing-file path.
    for (const auto& c : cases) {
        delete RESTDataModule;
        plat::testing::clearBoxes();
        Application->ClearTerminated();
        testfx::writeFile(folder / "yunkan.ini", c.body.empty() ? "\n" : c.body);
        new TRESTDataModule();
        EXPECT_EQ(testfx::boxTexts(), c.messages) << c.body;
        for (const auto& b : plat::testing::boxes())
            EXPECT_EQ(b.kind, BoxKind::Plain);
        // Any message marks the application as terminated. Port=-1, PLACEID=7 and a lower-case
        // section with padded keys raise none.
        EXPECT_EQ(Application->Terminated(), !c.messages.empty()) << c.body;
        // Loading completes all the same: the windows find every member.
        EXPECT_EQ(RESTDataModule->config->Count(), 10) << c.body;
    }
}

TEST_F(ConfigTest, MissingSiteFileEndsTheProgramThroughTheExceptionBox)
{
    // No site file at all: Tag stays 0 and config is null.
    make("");
    EXPECT_EQ(RESTDataModule->Tag, 0);
    auto boxes = plat::testing::boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Exception);
    EXPECT_EQ(boxes[0].text, u"找不到 ini 設定檔，無法執行!!");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(RESTDataModule->config, nullptr);
}

TEST_F(ConfigTest, DebugValues)
{
    struct Case {
        const char* line;
        bool debug;
        bool conversionBox;
    } cases[] = {{"Debug=1", true, false},      {"Debug=-1", true, false}, {"Debug=TRUE", true, false},
                 {"Debug=true", true, false},   {"Debug=0", false, false}, {"Debug=0.0", false, false},
                 {"Debug=false", false, false}, {"", false, false},        {"Debug=", false, true},
                 {"Debug=yes", false, true}};
    // "yes" and an empty value raise a conversion exception box and count as false; a missing
    // Debug line is false with no box.
    for (const auto& c : cases) {
        delete RESTDataModule;
        plat::testing::clearBoxes();
        testfx::writeFile(folder / "yunkan.ini", std::string("[SQLCA]\nPLACEID=71\nPort=1\n") + c.line + "\n");
        new TRESTDataModule();
        EXPECT_EQ(RESTDataModule->config->GetValue(u"debug")->Value(), c.debug ? u"true" : u"false") << c.line;
        auto boxes = plat::testing::boxes();
        EXPECT_EQ(boxes.size(), c.conversionBox ? 1u : 0u) << c.line;
        if (c.conversionBox) {
            EXPECT_EQ(boxes[0].kind, BoxKind::Exception);
        }
        EXPECT_EQ(RESTDataModule->config->Count(), 10);
    }
}

TEST_F(ConfigTest, BigFiveTitle)
{
    // The title bytes are read as Big5 and converted.
    make("[SQLCA]\r\nPLACEID=71\r\nPort=1\r\nTitle=\xB6\xB3\xBC\xEE\r\n");  // 雲澗
    EXPECT_EQ(GetValueStr(RESTDataModule->config.get(), u"myTitle", u""), u"雲澗");
}

TEST(BaseAddress, PrivateNetworkRule)
{
    struct Case {
        const char16_t* server;
        const char16_t* base;
    } cases[] = {
        {u"192.168.1.5", u"http://192.168.1.5:65080/kovent/rest/"},
        {u"192.168.1.5:8080", u"http://192.168.1.5:8080:65080/kovent/rest/"},
        {u"backend.example", u"https://backend.example/kovent/rest/"},
        {u"192.16", u"https://192.16/kovent/rest/"},
        {u"10.0.0.1", u"https://10.0.0.1/kovent/rest/"},
        {u"127.0.0.1:8443", u"https://127.0.0.1:8443/kovent/rest/"},
    };
    // Servers beginning 192.168. get http and ":65080" appended, even after a port already given;
    // every other server, including "192.16", gets https with its text unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(backendBaseAddress(c.server), c.base);
}

}  // namespace
