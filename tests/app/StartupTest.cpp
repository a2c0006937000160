#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AppFixture.h"
#include "app/Startup.h"

namespace {

using plat::testing::BoxKind;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testfx::makeTempFolder("startup");
        OverrideProgramFolder(UTF8Decode(folder.string()));
        plat::testing::clearBoxes();
        Application->ClearTerminated();
    }
    void TearDown() override
    {
        OverrideProgramFolder(u"");
        Application->ClearTerminated();
        testfx::settle();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(StartupTest, FaultsEndTheRunAfterTheirMessages)
{
    struct Case {
        const char* ini;  // nullptr: no site file
        std::vector<std::pair<BoxKind, String>> boxes;
    } cases[] = {
        {nullptr, {{BoxKind::Exception, u"找不到 ini 設定檔，無法執行!!"}}},
        {"[SQLCA]\nPort=0\n",
         {{BoxKind::Plain, u"站台編號未正確設定(請在ini檔補上PLACEID=\"7x\")"},
          {BoxKind::Plain, u"印表機埠號未正確設定"}}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder / "yunkan.ini");
        if (c.ini)
            testfx::writeFile(folder / "yunkan.ini", c.ini);
        plat::testing::clearBoxes();
        Application->ClearTerminated();
        EXPECT_EQ(runApplication(), 0);
        auto boxes = plat::testing::boxes();
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].kind, c.boxes[i].first);
            EXPECT_EQ(boxes[i].text, c.boxes[i].second);
        }
        EXPECT_EQ(LoginForm, nullptr);  // the windows were made and destroyed again
    }
}

TEST_F(StartupTest, LoginDialogIsTheOnlyWindowShown)
{
    testfx::writeFile(folder / "yunkan.ini", "[SQLCA]\nPLACEID=71\nPort=1\n");
    bool checked = false;
    // End the run from inside its loop, as the cashier's Esc would.
    TThread::CreateAnonymousThread([&checked] {
        TThread::Synchronize([&checked] {
            checked = LoginForm && LoginForm->Visible() && !MainForm->Visible() && !F6_Form->Visible() &&
                Application->MainForm() == LoginForm && RESTDataModule->Tag == 1 &&
                // Every box carries the program's own title, the one of its windows.
                plat::testing::lookOfBox({BoxKind::Information, u"?", mbOK, mbOK}).title == MainForm->Caption() &&
                MainForm->Caption() == u"嵐峰園務署售票系統 v12.62.19";
            plat::testing::pressKey(vkEscape, 0, 0, LoginForm);
        });
    });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(plat::testing::boxes().empty());
}

// Starting costs neither the browser engine's time nor its memory: the program does not link it
// (it links the same libraries as this test program), and a start-up up to the login dialog does
// not load it, although this test lets it be loaded.
TEST_F(StartupTest, TheBrowserEngineIsNeitherLinkedNorLoadedByStartingUp)
{
    plat::testing::setBrowserEngineAllowed(true);
    testfx::writeFile(folder / "yunkan.ini", "[SQLCA]\nPLACEID=71\nPort=1\n");
    std::string mapped;
    TThread::CreateAnonymousThread([&mapped] {
        TThread::Synchronize([&mapped] {
            std::ifstream maps("/proc/self/maps");
            std::stringstream text;
            text << maps.rdbuf();
            mapped = text.str();
            plat::testing::pressKey(vkEscape, 0, 0, LoginForm);
        });
    });
    EXPECT_EQ(runApplication(), 0);
    plat::testing::setBrowserEngineAllowed(false);
    ASSERT_FALSE(mapped.empty());
    EXPECT_EQ(mapped.find("libQt6WebEngine"), std::string::npos);
    EXPECT_EQ(mapped.find("ticket-browser.so"), std::string::npos);
    EXPECT_FALSE(plat::browserEngineLoaded());
}

}  // namespace
