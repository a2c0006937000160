#pragma once
// A whole program in the test process: a site file in a temporary program folder, the backend
// simulator over HTTPS, the data module and every window created as the start-up creates them.
// Only for test programs that link the system's code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BackendSimulator.h"
#include "app/Login.h"
#include "counter/F1_Form.h"
#include "counter/F2_Form.h"
#include "counter/InputKovent.h"
#include "counter/InputNum.h"
#include "counter/Main.h"
#include "platform/rest/REST.h"
#include "platform/text/IOUtils.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Testing.h"
#include "refund/InvoiceForm.h"
#include "reports/F10_Form.h"
#include "reports/F3_Form.h"
#include "reports/F5_Form.h"
#include "reports/F6_Form.h"
#include "services/DM.h"

namespace testfx {

// A counter's screen: its size, and the height of the sales window's layout on it (the screen's
// height less a window manager's frame, or the whole height without one).
struct CounterScreen {
  int width, height;
  int layoutHeight = 0;  // 0: the whole screen's height
  int salesLayoutHeight() const { return layoutHeight ? layoutHeight : height; }
};

// The small, square and wide screens of the counters, each bare (the kiosk) and under a window
// manager's title bar (the desktop).
inline const CounterScreen kCounterScreens[] = {{800, 600, 600},    {800, 600, 581},    {1280, 1024, 1024},
                                                {1280, 1024, 1005}, {1920, 1080, 1080}, {1920, 1080, 1061}};

// A test's name for a screen.
inline std::string counterScreenName(const CounterScreen& screen) {
  return std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_layout" +
         std::to_string(screen.salesLayoutHeight());
}

// The local date and time now, as the sales window's clock writes it ("yyyy-mm-dd hh:nn:ss").
// Read from the same clock as the program's own: time() reads the kernel's coarse clock, which can
// still stand in the last second while the program already shows the next one.
inline std::string localNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::time_t t = now.tv_sec;
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

inline std::filesystem::path makeTempFolder(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("ticket-" + tag + "-XXXXXX")).string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Waits until no backend call, pool task or anonymous thread is still running, so that nothing
// reaches a window after the test deleted it.
inline bool settle(int timeoutMs = 10000) {
  return plat::testing::waitUntil([] { return plat::runningCalls() == 0 && plat::backgroundWorkRunning() == 0; },
                                  timeoutMs);
}

inline std::vector<String> boxTexts() {
  std::vector<String> texts;
  for (const auto& b : plat::testing::boxes()) texts.push_back(b.text);
  return texts;
}

inline std::string utf8(const String& s) { return UTF8Encode(s); }

class AppFixture : public ::testing::Test {
 protected:
  // The site file's lines after [SQLCA]; SERVER is the simulator unless given.
  virtual std::string siteFileBody() { return "PLACEID=71\r\nPort=1\r\nDB=movrel\r\n"; }
  virtual std::string siteFileName() { return "yunkan.ini"; }

  void SetUp() override {
    sim = std::make_unique<BackendSimulator>();
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    folder = makeTempFolder("app");
    std::string body = siteFileBody();
    if (body.find("SERVER=") == std::string::npos) body += "SERVER=" + sim->host() + "\r\n";
    writeFile(folder / siteFileName(), "[SQLCA]\r\n" + body);
    OverrideProgramFolder(UTF8Decode(folder.string()));
    plat::testing::clearBoxes();
    plat::testing::setBoxHandler(plat::testing::answerDefault);
    plat::testing::setModalHandler(nullptr);
    Application->ClearTerminated();
    createWindows();
  }

  void TearDown() override {
    EXPECT_TRUE(settle()) << "background work still running at the end of the test";
    plat::testing::setModalHandler(nullptr);
    plat::testing::setBoxHandler(plat::testing::answerDefault);
    plat::invalidatePendingUIWork();
    destroyWindows();
    OverrideProgramFolder(u"");
    Application->ClearTerminated();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  void createWindows() {
    RESTDataModule = new TRESTDataModule();
    LoginForm = new TLoginForm();
    MainForm = new TMainForm();
    InputNum = new TInputNum();
    InputKovent = new TInputKovent();
    InvoiceForm = new TInvoiceForm();
    F1_Form = new TF1_Form();
    F2_Form = new TF2_Form();
    F3_Form = new TF3_Form();
    F5_Form = new TF5_Form();
    F6_Form = new TF6_Form();
    F10_Form = new TF10_Form();
  }

  void destroyWindows() {
    delete F10_Form, F10_Form = nullptr;
    delete F6_Form, F6_Form = nullptr;
    delete F5_Form, F5_Form = nullptr;
    delete F3_Form, F3_Form = nullptr;
    delete F2_Form, F2_Form = nullptr;
    delete F1_Form, F1_Form = nullptr;
    delete InvoiceForm, InvoiceForm = nullptr;
    delete InputKovent, InputKovent = nullptr;
    delete InputNum, InputNum = nullptr;
    delete MainForm, MainForm = nullptr;
    delete LoginForm, LoginForm = nullptr;
    delete RESTDataModule, RESTDataModule = nullptr;
  }

  // Types into the login dialog with real key events and presses Enter.
  void typeLogin(const String& uid, const String& pass) {
    LoginForm->edtUserID->SetFocus();
    plat::testing::typeText(uid, LoginForm);
    LoginForm->edtPassword->SetFocus();
    plat::testing::typeText(pass, LoginForm);
    plat::testing::pressKey(vkReturn, 0, 0, LoginForm);
  }

  // Logs the seeded cashier of the first site in and waits for the sales window and its menu.
  void login(const String& uid = u"1001", const String& pass = u"1234") {
    LoginForm->Show();
    typeLogin(uid, pass);
    ASSERT_TRUE(plat::testing::waitUntil([] { return MainForm->Visible(); })) << "sales window not shown";
    ASSERT_TRUE(settle());
    // The first menu row is chosen a fixed while after the menu is asked for. Tests shorten that
    // wait, and on a loaded machine the choice can then come before the menu and find no row:
    // the fixture makes it as the full wait would have. A test that keeps the real wait (the
    // menu's own) sees the program's choice alone.
    if (plat::testing::waitScale() < 1.0 && MainForm->StringGrid1->RowCount() > 0 &&
        MainForm->StringGrid1->Selected() == -1 && MainForm->StringGrid2->Selected() == -1) {
      MainForm->StringGrid1->SetSelected(0);
      MainForm->StringGrid1->SetFocus();
    }
  }

  std::unique_ptr<BackendSimulator> sim;
  std::filesystem::path folder;
};

}  // namespace testfx
