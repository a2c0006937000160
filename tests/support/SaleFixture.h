#pragma once
// A whole program for the sale from F1 to the next number: logged in, printing in debug mode
// into a temporary working folder (or to a printer simulator), dialogs acted on by a script of
// steps with real key events, and message boxes answered and recorded.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LoggedInFixture.h"
#include "PrinterSimulator.h"

namespace salefx {

// Rows of the first site's menu: StringGrid1 is page 0, StringGrid2 page 1.
enum Grid1Row { FullTicket = 0, HalfTicket = 1, DisabledFree = 7 };
enum Grid2Row { SmallCar = 0, Motorbike = 2, Shuttle = 3 };

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::unique_ptr<TJSONValue> parse(const std::string& json) { return TJSONValue::ParseJSONValue(json); }

inline std::string text(const TJSONValue* doc, const char16_t* name, const char16_t* def = u"<missing>") {
  return UTF8Encode(GetValueStr(doc, name, def));
}

class SaleFixture : public testfx::LoggedInFixture {
 protected:
  // Debug=1 prints into print.json and output.bin; otherwise the receipt goes to COM5, where a
  // printer simulator listens.
  virtual bool debugMode() { return true; }

  std::string siteFileBody() override {
    return debugMode() ? "PLACEID=71\r\nPort=5\r\nDB=movrel\r\nDebug=1\r\n" : "PLACEID=71\r\nPort=5\r\nDB=movrel\r\n";
  }

  void SetUp() override {
    LoggedInFixture::SetUp();
    previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);  // the debug files go to the working folder
    if (!debugMode()) {
      std::filesystem::create_directory(folder / "dosdevices");
      printer = std::make_unique<PrinterSimulator>();
      printer->linkAt((folder / "dosdevices/com5").string());
    }
    watchdogAtStart = plat::testing::watchdogFirings();
    recordDialogs([this](TForm* form) { runStep(form); });
  }

  void TearDown() override {
    // Calls still under way print into the working folder: they end before it is left.
    EXPECT_TRUE(testfx::settle());
    EXPECT_TRUE(steps.empty()) << steps.size() << " dialog steps never ran";
    EXPECT_EQ(plat::testing::watchdogFirings(), watchdogAtStart) << "a dialog stayed open until the watchdog closed it";
    std::filesystem::current_path(previousFolder);
    LoggedInFixture::TearDown();
    printer.reset();
  }

  // The next modal dialog must be `form`; `act` runs inside it.
  void expectDialog(TForm* form, std::function<void(TForm*)> act) { steps.push_back({form, std::move(act)}); }
  // Types into the next dialog, which must be `form`, and presses the key.
  void typeInto(TForm* form, const String& typed, uint16_t key = vkReturn) {
    expectDialog(form, [typed, key](TForm* f) {
      plat::testing::typeText(typed, f);
      plat::testing::pressKey(key, 0, 0, f);
    });
  }

  void runStep(TForm* form) {
    if (steps.empty()) {
      ADD_FAILURE() << "unexpected dialog " << UTF8Encode(form->Name);
      form->SetModalResult(mrCancel);
      return;
    }
    auto step = std::move(steps.front());
    steps.pop_front();
    EXPECT_EQ(form, step.form) << "dialog " << UTF8Encode(form->Name) << " instead of " << UTF8Encode(step.form->Name);
    if (form != step.form) {
      form->SetModalResult(mrCancel);
      return;
    }
    step.act(form);
  }

  // The cashier's way to a count: Enter on the row, the count typed into the count dialog.
  void order(TStringGrid* grid, int row, int count) {
    select(grid, row);
    typeInto(InputKovent, IntToStr(count));
    press(vkReturn);
    ASSERT_EQ(grid->Cells(2, row), IntToStr(count));
  }

  // A cash sale of the order in the grids, confirmed in the cash dialog with a typed key.
  void cashSale() {
    expectDialog(F1_Form, [](TForm* f) { plat::testing::pressKey(0, u'a', 0, f); });
    command(vkF1);
  }

  // One full ticket, confirmed in the cash dialog with Enter; `later` queues the dialogs that
  // the sale goes on to open.
  void sellOneFullTicket(const std::function<void()>& later = {}) {
    order(MainForm->StringGrid1, FullTicket, 1);
    expectDialog(F1_Form, [](TForm* f) { plat::testing::pressKey(vkReturn, 0, 0, f); });
    if (later) later();
    command(vkF1);
  }

  // The documents the backend stored, in the order they were saved.
  std::vector<std::unique_ptr<TJSONValue>> storedDocuments() {
    std::vector<std::unique_ptr<TJSONValue>> documents;
    for (const auto& request : sim->requests("saveInvoice.php")) documents.push_back(parse(request.body));
    return documents;
  }

  TJSONObject* invoice() { return RESTDataModule->invoiceData.get(); }

  struct Step {
    TForm* form;
    std::function<void(TForm*)> act;
  };
  std::deque<Step> steps;
  std::filesystem::path previousFolder;
  int watchdogAtStart = 0;
  std::unique_ptr<PrinterSimulator> printer;
};

}  // namespace salefx
