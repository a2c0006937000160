// The program on a small counter PC: one or two processors (as `taskset -c 0,1` gives it), on a
// real X server under a window manager and bare. The toolkit splits large paints over a pool of
// one thread per processor and waits for them; on such a machine the counter must go on all the
// same: its clock ticks after the login with nothing touched, and a sale, a report and the refund
// entry go as they do anywhere.

#include "ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

class SmallPc : public ProgramOnX {
protected:
    // The clock in the sales window's corner shows the seconds: a window that stopped drawing, or
    // stopped running, shows the same second for ever.
    void expectClockTicking(const XWindowInfo& sales)
    {
        const int x = sales.x + sales.width * 610 / 800, y = sales.y + sales.height * 57 / 600;
        const int width = sales.width * 160 / 800, height = sales.height * 22 / 600;
        const std::vector<unsigned long> first = x_->pixels(x, y, width, height);
        waitFor("the clock's next second", [&] { return x_->pixels(x, y, width, height) != first; });
    }

    void cashierDay()
    {
        run([&] {
            login("1001", "1234");
            const XWindowInfo sales = expectMenu();
            // Left alone after the login, as a cashier waiting for the first visitor.
            expectClockTicking(sales);
            countFirstRow("1");
            x_->key("F1");
            expectWindow("現金列印");
            x_->key("Return");
            waitFor("the cash sale's save", [&] { return savedInvoices() == 1; });
            waitFor("the sale's receipt", [&] { return backend_.requests("setPrint.php").size() == 1; });
            expectSales();
            expectNextInvoiceNumber();
            x_->key("F3");
            expectWindow("本日發票明細");
            waitFor("today's invoices", [&] { return backend_.requests("getF3.php").size() == 1; });
            x_->key("Escape");
            expectSales();
            x_->key("Escape");
            expectWindow("退票作業");
            x_->key("Escape");
            expectClockTicking(expectSales());
        });
    }
};

class OneProcessor : public SmallPc {
public:
    OneProcessor() { processors_ = 1; }
};

class TwoProcessors : public SmallPc {
public:
    TwoProcessors() { processors_ = 2; }
};

TEST_P(OneProcessor, LoginSaleReportAndRefundEntryGoOn)
{
    cashierDay();
}
TEST_P(TwoProcessors, LoginSaleReportAndRefundEntryGoOn)
{
    cashierDay();
}

INSTANTIATE_TEST_SUITE_P(X, OneProcessor, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });
INSTANTIATE_TEST_SUITE_P(X, TwoProcessors, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });

}  // namespace
