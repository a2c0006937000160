#pragma once
// A whole program with a cashier logged in, and what the tests of the windows after the login share:
// questions answered as the test chooses, keys and commands into the sales window, rows chosen as a
// cashier chooses them, and a clean record of boxes and requests. The
// fixtures of the sales window, the entry dialogs, the sale, the refunds and the reports build on it.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "AppFixture.h"

namespace testfx {

inline std::vector<String> columnTexts(TStringGrid* grid, int col) {
  std::vector<String> texts;
  for (int row = 0; row < grid->RowCount(); ++row) texts.push_back(grid->Cells(col, row));
  return texts;
}

class LoggedInFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Confirmations take questionAnswer when one is set, every other box its default button.
    plat::testing::setBoxHandler([this](const plat::testing::Box& box) {
      return box.kind == plat::testing::BoxKind::Confirmation && questionAnswer ? questionAnswer
                                                                                : plat::testing::answerDefault(box);
    });
  }

  // Logs the cashier in and forgets the boxes and requests of the login, so that a test sees
  // only its own.
  void loginFresh(const String& uid = u"1001", const String& pass = u"1234") {
    login(uid, pass);
    if (::testing::Test::HasFatalFailure()) return;
    forget();
  }

  // Every modal form that opens is recorded in shown; then act runs inside it.
  void recordDialogs(std::function<void(TForm*)> act) {
    plat::testing::setModalHandler([this, act = std::move(act)](TForm* form) {
      shown.push_back(form);
      act(form);
    });
  }

  // 0: every confirmation gets its default button.
  void answerQuestions(int answer) { questionAnswer = answer; }

  void press(uint16_t key, TShiftState shift = 0) { plat::testing::pressKey(key, 0, shift, MainForm); }

  // A key in the focused grid, then every call it started has been answered.
  void command(uint16_t key, TShiftState shift = 0) {
    press(key, shift);
    ASSERT_TRUE(settle());
  }

  // The cashier's way to a row: the other grid's selection goes, the row is selected and its grid
  // takes the focus.
  static void select(TStringGrid* grid, int row) {
    TStringGrid* other = grid == MainForm->StringGrid1 ? MainForm->StringGrid2 : MainForm->StringGrid1;
    other->SetSelected(-1);
    grid->SetSelected(row);
    grid->SetFocus();
  }

  virtual void forget() {
    plat::testing::clearBoxes();
    sim->clearLog();
    shown.clear();
  }

  std::vector<TForm*> shown;
  int questionAnswer = 0;
};

}  // namespace testfx
