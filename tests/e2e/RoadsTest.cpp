// The program itself on a real X server, once under a window manager (a desktop) and once on a bare
// server (a kiosk): the cashier's everyday roads typed with real keys through the X server. After
// every step the program must still run, the window that should take the keys must hold the X
// input focus, and the next keys typed must act.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "BackendSimulator.h"
#include "PrinterSimulator.h"
#include "XDisplay.h"

namespace fs = std::filesystem;

namespace {

const std::string kCaption = "嵐峰園務署售票系統 v12.62.19";

// The program under test runs in a folder of its own, as it would be installed: its site file
// and its printer port link beside it.
class Program {
public:
    Program(const XDisplay& x, const BackendSimulator& backend, PrinterSimulator& printer)
    {
        std::string pattern = (fs::temp_directory_path() / "ticket-e2e-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        fs::copy_file(TICKET_PROGRAM, folder_ / "ticket-counter");
        fs::permissions(folder_ / "ticket-counter", fs::perms::owner_all);
        fs::create_directories(folder_ / "dosdevices");
        printer.linkAt((folder_ / "dosdevices" / "com1").string());
        std::ofstream(folder_ / "yunkan.ini", std::ios::binary)
            << "[SQLCA]\r\nPLACEID=71\r\nPort=1\r\nSERVER=" << backend.host() << "\r\nDB=movrel\r\nDebug=0\r\n";
        Launch program;
        program.argv = {"./ticket-counter"};
        program.environment = {"DISPLAY=" + x.name(), "QT_QPA_PLATFORM=xcb", "SSL_CERT_FILE=" + backend.caFile(),
                               "XDG_RUNTIME_DIR=" + folder_.string()};
        program.folder = folder_.string();
        program.output = (folder_ / "program.log").string();
        pid_ = launch(program);
    }

    ~Program()
    {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    pid_t pid() const { return pid_; }

    bool running()
    {
        if (exited_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }

    std::string howItEnded() const
    {
        if (!exited_)
            return "still running";
        if (WIFSIGNALED(status_))
            return std::string("killed by signal ") + strsignal(WTERMSIG(status_));
        return "exited with status " + std::to_string(WEXITSTATUS(status_));
    }

    std::string logTail() const
    {
        std::ifstream in(folder_ / "program.log");
        std::stringstream s;
        s << in.rdbuf();
        const std::string all = s.str();
        return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
    }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

using WindowTest = std::function<bool(const XWindowInfo&)>;

// A window whose title begins with the text (report windows add the date to theirs).
WindowTest titled(const std::string& title)
{
    return [title](const XWindowInfo& w) { return w.title.rfind(title, 0) == 0 && !w.dialogType; };
}

struct Screen {
    int width, height;
};

class Roads : public ::testing::TestWithParam<bool> {
protected:
    static constexpr Screen kScreen{1280, 1024};

    void SetUp() override
    {
        x_ = std::make_unique<XDisplay>(kScreen.width, kScreen.height, GetParam());
        printer_ = std::make_unique<PrinterSimulator>();
        program_ = std::make_unique<Program>(*x_, backend_, *printer_);
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (char& c : name)
                if (c == '/')
                    c = '_';
            const std::string shot = (fs::temp_directory_path() / ("e2e-" + name + ".png")).string();
            if (program_->running() && x_->screenshot(shot))
                std::cerr << "screen at the failure: " << shot << "\n";
            std::cerr << "program output:\n" << program_->logTail() << "\n";
        }
        program_.reset();
        printer_.reset();
        x_.reset();
    }

    std::string describe()
    {
        std::stringstream s;
        s << "program " << program_->howItEnded() << "; ";
        const XWindowId focus = program_->running() ? x_->focusedClient(program_->pid()) : 0;
        s << "focus on " << (focus ? "\"" + x_->info(focus).title + "\"" : std::string("no window of the program"));
        s << "; shown:";
        if (program_->running())
            for (const auto& w : x_->windowsOf(program_->pid()))
                s << " [\"" << w.title << "\"" << (w.dialogType ? " box" : "") << " " << w.width << "x" << w.height
                  << "]";
        return s.str();
    }

    // Waits until the window that should take the keys holds the X input focus. The program
    // must have given it the focus itself: on a bare server nothing else does.
    XWindowInfo expectFocus(const std::string& what, const WindowTest& test)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!program_->running())
                break;
            if (const XWindowId id = x_->focusedClient(program_->pid())) {
                const XWindowInfo w = x_->info(id);
                if (test(w)) {
                    // A person's next key comes some time after the window appears; the window's
                    // own focus set-up (the login's field, a grid's row) runs within that time.
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    return w;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "waiting for " << what << " to hold the keyboard: " << describe();
        throw std::runtime_error("road broken");
    }

    XWindowInfo expectLogin()
    {
        return expectFocus("the login dialog", [](const XWindowInfo& w) {
            return w.title == kCaption && !w.dialogType && w.width < kScreen.width * 3 / 4;
        });
    }
    XWindowInfo expectSales()
    {
        return expectFocus("the sales window", [](const XWindowInfo& w) {
            return w.title == kCaption && !w.dialogType && w.width >= kScreen.width * 3 / 4;
        });
    }
    XWindowInfo expectBox()
    {
        // Boxes carry the program's own title, never the binary's name.
        return expectFocus("a message box", [](const XWindowInfo& w) { return w.dialogType && w.title == kCaption; });
    }
    XWindowInfo expectWindow(const std::string& title) { return expectFocus("\"" + title + "\"", titled(title)); }

    void waitFor(const std::string& what, const std::function<bool()>& cond)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline || !program_->running()) {
                ADD_FAILURE() << "waiting for " << what << ": " << describe();
                throw std::runtime_error("road broken");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void login(const std::string& uid, const std::string& password)
    {
        expectLogin();
        x_->type(uid);
        x_->key("Tab");
        x_->type(password);
        x_->key("Return");
    }

    // After a login the menu comes, then the next invoice number; the first row of the first
    // grid is chosen half a second after the menu, as a cashier sees it highlighted.
    XWindowInfo expectMenu(size_t logins = 1)
    {
        const XWindowInfo sales = expectSales();
        waitFor("the invoice number after the menu",
                [&] { return backend_.requests("getInvNo.php").size() >= logins; });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return sales;
    }

    // One row of the first grid, the one selected after the menu, counted.
    void countFirstRow(const std::string& count)
    {
        x_->key("Return");
        expectWindow("請輸入數量");
        x_->type(count);
        x_->key("Return");
        expectSales();
    }

    // Logged in, F3, and Enter on the first of today's invoices.
    XWindowInfo openFirstOfTodaysInvoices()
    {
        login("1001", "1234");
        expectMenu();
        x_->key("F3");
        expectWindow("本日發票明細");
        waitFor("today's invoices", [&] { return backend_.requests("getF3.php").size() == 1; });
        x_->key("Return");
        return expectWindow("發票明細");
    }

    size_t savedInvoices() const { return backend_.requests("saveInvoice.php").size(); }

    void run(const std::function<void()>& road)
    {
        try {
            road();
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(program_->running()) << describe();
    }

    BackendSimulator backend_;
    std::unique_ptr<XDisplay> x_;
    std::unique_ptr<PrinterSimulator> printer_;
    std::unique_ptr<Program> program_;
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
        expectSales();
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
        expectSales();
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

INSTANTIATE_TEST_SUITE_P(X, Roads, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Desktop" : "Kiosk"; });

}  // namespace
