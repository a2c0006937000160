#pragma once
// The program itself on a real X server, in a folder of its own as it would be installed, with the
// backend and printer simulators, and the steps a person's keyboard and eyes take with it: a
// fixture run once under a window manager (a desktop) and once on a bare server (a kiosk).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "BackendSimulator.h"
#include "PrinterSimulator.h"
#include "XDisplay.h"

namespace fs = std::filesystem;

inline const std::string kCaption = "嵐峰園務署售票系統 v12.62.19";

// The program under test runs in a folder of its own, as it would be installed: its site file
// and its printer port link beside it.
class Program {
public:
    // The first site's file (yunkan.ini), or the second site's (tea.ini).
    // Run on the first `processors` processors only, when given.
    Program(const XDisplay& x, const BackendSimulator& backend, PrinterSimulator& printer, bool secondSite = false,
            int processors = 0)
    {
        std::string pattern = (fs::temp_directory_path() / "ticket-e2e-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        fs::copy_file(TICKET_PROGRAM, folder_ / "ticket-counter");
        fs::permissions(folder_ / "ticket-counter", fs::perms::owner_all);
        fs::create_directories(folder_ / "dosdevices");
        printer.linkAt((folder_ / "dosdevices" / "com1").string());
        std::ofstream(folder_ / (secondSite ? "tea.ini" : "yunkan.ini"), std::ios::binary)
            << "[SQLCA]\r\nPLACEID=" << (secondSite ? "7C" : "71") << "\r\nPort=1\r\nSERVER=" << backend.host()
            << "\r\nDB=" << (secondSite ? "vuq" : "movrel") << "\r\nDebug=0\r\n";
        Launch program;
        program.argv = {"./ticket-counter"};
        program.environment = {"DISPLAY=" + x.name(), "QT_QPA_PLATFORM=xcb", "SSL_CERT_FILE=" + backend.caFile(),
                               "XDG_RUNTIME_DIR=" + folder_.string()};
        program.folder = folder_.string();
        program.output = (folder_ / "program.log").string();
        program.processors = processors;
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
inline WindowTest titled(const std::string& title)
{
    return [title](const XWindowInfo& w) { return w.title.rfind(title, 0) == 0 && !w.dialogType; };
}

struct Screen {
    int width, height;
};

// The display a road runs on: under a window manager (a desktop: true) or bare (a kiosk: false),
// or under the window manager named.
struct Desk {
    WindowManager manager;
    Desk(bool withManager) : manager(withManager ? WindowManager::openbox : WindowManager::none) { }
    Desk(WindowManager named) : manager(named) { }
    // Whether a window manager runs.
    explicit operator bool() const { return manager != WindowManager::none; }
};

inline void PrintTo(const Desk& desk, std::ostream* out)
{
    *out << (desk.manager == WindowManager::openbox    ? "openbox"
                 : desk.manager == WindowManager::none ? "no window manager"
                                                       : "a window manager slow in its fallback focus");
}

class ProgramOnX : public ::testing::TestWithParam<Desk> {
protected:
    // The screen the server is started with; a fixture may choose another before SetUp.
    Screen screen_{1280, 1024};
    bool secondSite_ = false;
    // Whether the X input focus is watched from the moment the login dialog first holds it to the
    // end of the road: it must never leave the program's windows, while they open and close.
    bool watchFocus_ = false;
    // The keyboard layout the desktop has when the program starts (setxkbmap's arguments); none:
    // the server's own US layout.
    std::vector<std::string> layoutAtStart_;
    // The processors the program may use (0: all), as on a small counter PC.
    int processors_ = 0;

    void SetUp() override
    {
        x_ = std::make_unique<XDisplay>(screen_.width, screen_.height, GetParam().manager);
        if (!layoutAtStart_.empty())
            x_->setLayout(layoutAtStart_);
        printer_ = std::make_unique<PrinterSimulator>();
        program_ = std::make_unique<Program>(*x_, backend_, *printer_, secondSite_, processors_);
    }

    void TearDown() override
    {
        focusWatch_.reset();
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

    // The screen as it stands, kept in the folder TICKET_E2E_SHOTS names (none: not kept), for a
    // person to look at what a road showed.
    void shot(const std::string& step)
    {
        const char* folder = std::getenv("TICKET_E2E_SHOTS");
        if (!folder || !*folder)
            return;
        const std::string name = std::to_string(screen_.width) + "x" + std::to_string(screen_.height) +
            (x_->hasWindowManager() ? "-desktop-" : "-kiosk-") + step + ".png";
        x_->screenshot((fs::path(folder) / name).string());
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

    WindowTest loginDialog() const
    {
        return [this](const XWindowInfo& w) {
            return w.title == kCaption && !w.dialogType && w.width < screen_.width * 3 / 4;
        };
    }
    WindowTest salesWindow() const
    {
        return [this](const XWindowInfo& w) {
            return w.title == kCaption && !w.dialogType && w.width >= screen_.width * 3 / 4;
        };
    }
    // Boxes carry the program's own title, never the binary's name.
    static WindowTest messageBox()
    {
        return [](const XWindowInfo& w) { return w.dialogType && w.title == kCaption; };
    }

    XWindowInfo expectLogin() { return expectFocus("the login dialog", loginDialog()); }
    XWindowInfo expectSales() { return expectFocus("the sales window", salesWindow()); }
    XWindowInfo expectBox() { return expectFocus("a message box", messageBox()); }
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
        if (watchFocus_ && !focusWatch_)
            focusWatch_ = std::make_unique<FocusWatch>(*x_, program_->pid());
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
        expectFocusNeverStrayed();
    }

    // Ends the watch of the X input focus, if one runs: the focus never left the program's windows.
    void expectFocusNeverStrayed()
    {
        if (!focusWatch_)
            return;
        std::string strays;
        for (const std::string& stray : focusWatch_->finish())
            strays += "\n  " + stray;
        EXPECT_TRUE(strays.empty()) << "the X input focus left the program's windows:" << strays;
        focusWatch_.reset();
    }

    BackendSimulator backend_;
    std::unique_ptr<XDisplay> x_;
    std::unique_ptr<PrinterSimulator> printer_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<FocusWatch> focusWatch_;
};
