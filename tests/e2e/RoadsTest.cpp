// The program itself on a real X server, once under a window manager (a desktop) and once on a bare
// server (a kiosk): the cashier's everyday roads typed with real keys through the X server. After
// every step the program must still run, the window that should take the keys must hold the X
// input focus, and the next keys typed must act.

#include "ProgramFixture.h"

namespace {

class Roads : public ProgramOnX {
protected:
    Roads() { watchFocus_ = true; }
};

TEST_P(Roads, WrongPasswordThenTheRightOneThenLogoutWithItsReportAndASecondLogin)
{
    run([&] {
        login("1001", "9999");
        expectBox();
        x_->key("Return");
        // The login dialog must have the keys back, in the cashier's number: the next attempt is
        // typed, not clicked.
        expectLogin();
        x_->key("Tab");
        for (int i = 0; i < 4; ++i)
            x_->key("BackSpace");
        x_->type("1234");
        x_->key("Return");
        const XWindowInfo sales = expectMenu();
        waitFor("the login request with the right password",
                [&] { return backend_.requests("checkLogin.php").size() == 2; });
        // The first grid's header, above where the report opens: dimmed behind the report as the
        // labels are, the same when the logout opens the report as when F6 does.
        const int hx = sales.x + sales.width * 40 / 800, hy = sales.y + sales.height * 116 / 600;
        const unsigned long bright = x_->pixel(hx, hy);
        x_->key("F6");
        expectWindow("銷售金額統計表");
        waitFor("the grids dimmed behind the report", [&] { return x_->pixel(hx, hy) != bright; });
        const unsigned long dimmed = x_->pixel(hx, hy);
        x_->key("Escape");
        expectSales();
        waitFor("the grids at full strength again", [&] { return x_->pixel(hx, hy) == bright; });
        x_->key("F9");
        expectBox();
        x_->key("Return");  // Yes, log out
        expectWindow("銷售金額統計表");
        waitFor("the grids dimmed behind the closing report", [&] { return x_->pixel(hx, hy) == dimmed; });
        x_->key("Escape");
        login("1001", "1234");
        expectMenu(2);
        waitFor("the third login", [&] { return backend_.requests("checkLogin.php").size() == 3; });
    });
}

TEST_P(Roads, CardSaleThenTheRefundEntry)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("2");
        x_->key("F2");
        expectWindow("刷卡列印");
        x_->key("Return");
        expectWindow("卡號後4碼");
        x_->type("1234");
        x_->key("Return");
        waitFor("the card sale's save", [&] { return savedInvoices() == 1; });
        // Esc waits while the sale still works on its invoice: until its receipt is printed and
        // the next number is in.
        waitFor("the card sale's receipt", [&] { return backend_.requests("setPrint.php").size() == 1; });
        expectSales();
        expectNextInvoiceNumber();
        x_->key("Escape");
        expectWindow("退票作業");
        x_->key("Escape");
        expectSales();
        x_->key("Tab");
        expectWindow("輸入統一編號");
        x_->key("Escape");
        expectSales();
    });
}

TEST_P(Roads, CashSaleWithCashReceivedThenTheBuyerNumber)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("1");
        x_->key("F1");
        expectWindow("現金列印");
        x_->key("F1");
        expectWindow("收現找零");
        x_->type("500");
        x_->key("Return");
        expectWindow("現金列印");
        x_->key("Return");
        waitFor("the cash sale's save", [&] { return savedInvoices() == 1; });
        waitFor("the cash sale's receipt", [&] { return backend_.requests("setPrint.php").size() == 1; });
        expectSales();
        expectNextInvoiceNumber();
        x_->key("Tab");
        expectWindow("輸入統一編號");
        x_->key("Escape");
        expectSales();
        x_->key("Escape");
        expectWindow("退票作業");
        x_->key("Escape");
        expectSales();
    });
}

TEST_P(Roads, TwoInvoicesFromTodaysListOneAfterTheOther)
{
    run([&] {
        openFirstOfTodaysInvoices();
        x_->key("Escape");
        expectWindow("本日發票明細");
        x_->key("Down");
        x_->key("Return");
        expectWindow("發票明細");
        waitFor("the second lookup", [&] { return backend_.requests("getInvoice.php").size() == 2; });
        x_->key("Escape");
        expectWindow("本日發票明細");
        x_->key("Escape");
        expectSales();
        x_->key("F5");
        expectWindow("銷售發票統計");
        x_->key("Escape");
        expectSales();
    });
}

TEST_P(Roads, TheUnlockCodeAskedTwice)
{
    run([&] {
        const XWindowInfo dialog = openFirstOfTodaysInvoices();
        // The key symbol in the dialog's top-left corner, at its place in the 550 x 322 design.
        const int kx = dialog.x + dialog.width * 40 / 550, ky = dialog.y + dialog.height * 40 / 322;
        for (int attempt = 0; attempt < 2; ++attempt) {
            x_->doubleClick(kx, ky);
            expectWindow("輸入解鎖密碼");
            x_->type("1111");
            x_->key("Return");
            expectBox();
            x_->key("Return");
            expectWindow("發票明細");
        }
        x_->key("Escape");
        expectWindow("本日發票明細");
        x_->key("Escape");
        expectSales();
    });
}

TEST_P(Roads, TheFirstF1AfterTheCarrierDialogActs)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("1");
        // A donation code confirmed with the customer, then straight to the cash dialog.
        x_->key("F7");
        expectWindow("輸入載具或捐贈碼");
        x_->type("8585");
        x_->key("Return");
        expectBox();
        x_->key("Return");
        expectSales();
        x_->key("F1");
        expectWindow("現金列印");
        x_->key("Escape");
        expectSales();
        // The dialog left without a code.
        x_->key("F7");
        expectWindow("輸入載具或捐贈碼");
        x_->key("Escape");
        expectSales();
        x_->key("F1");
        expectWindow("現金列印");
        x_->key("Escape");
        expectSales();
    });
}

// The carrier entry opened while a cash sale is being saved; the sale's receipt fails meanwhile
// (the printer's cover is open), and the invoice dialog that follows changes the sale to card
// payment, whose card digits are asked in the same entry dialog. Once that is answered no dialog
// is left behind: the sales window holds the keys, and after the logout Esc at the login dialog
// ends the program, with nothing waiting for a window that is gone.
TEST_P(Roads, ADialogUsedAgainWhileItIsOpenLeavesNothingBehind)
{
    printer_->answerStatus(0x1A);
    // The save is answered once the carrier entry is open.
    SimOverride heldSave;
    heldSave.passThrough = true;
    heldSave.held = true;
    backend_.setOverride("saveInvoice.php", heldSave);
    bool ended = false;
    try {
        login("1001", "1234");
        expectMenu();
        countFirstRow("1");
        x_->key("F1");
        expectWindow("現金列印");
        x_->key("Return");
        expectSales();
        x_->key("F7");
        expectWindow("輸入載具或捐贈碼");
        waitFor("the sale's save", [&] { return savedInvoices() == 1; });
        backend_.releaseHeldRequests();
        expectBox();  // did the receipt come out?
        x_->key("Return");
        expectWindow("發票列印沒有成功");
        x_->key("q");
        expectWindow("卡號後4碼");
        x_->type("1234");
        x_->key("Return");
        expectBox();  // changed to card payment
        x_->key("Return");
        expectSales();
        // The box may stand a moment after the sales window took the keys back.
        waitFor("the sales window alone", [&] { return x_->windowsOf(program_->pid()).size() == 1; });
        x_->key("F9");
        expectBox();
        x_->key("Return");
        expectWindow("銷售金額統計表");
        x_->key("Escape");
        expectLogin();
        expectFocusNeverStrayed();
        x_->key("Escape");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (program_->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ended = !program_->running();
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(ended) << describe();
    EXPECT_EQ(program_->howItEnded(), "exited with status 0");
}

INSTANTIATE_TEST_SUITE_P(X, Roads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });

}  // namespace
