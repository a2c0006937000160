#pragma once
// The program itself on a real X server, in a folder of its own as it would be installed, with the
// backend and printer simulators, and the steps a person's keyboard and eyes take with it: a
// fixture run once under a window manager (a desktop) and once on a bare server (a kiosk).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "BackendSimulator.h"
#include "PrinterSimulator.h"
#include "XDisplay.h"

namespace fs = std::filesystem;

inline const std::string kCaption = "嵐峰園務署售票系統 v12.62.19";
// The face of the toolkit's boxes: its style's window colour.
constexpr unsigned long kBoxFace = 0xEFEFEF;
// The face of the report windows.
constexpr unsigned long kReportFace = 0xF08080;
// The style's highlight of a grid's chosen row.
constexpr unsigned long kHighlight = 0x308CC6;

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
    *out << (desk.manager == WindowManager::openbox               ? "openbox"
                 : desk.manager == WindowManager::fluxbox         ? "fluxbox"
                 : desk.manager == WindowManager::none            ? "no window manager"
                 : desk.manager == WindowManager::lateActivations ? "a window manager late with each activation"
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
        // An X server, printer or program that does not start fails the test with its reason; the
        // road does not run, and TearDown finds only what did start.
        try {
            x_ = std::make_unique<XDisplay>(screen_.width, screen_.height, GetParam().manager);
            if (!layoutAtStart_.empty())
                x_->setLayout(layoutAtStart_);
            printer_ = std::make_unique<PrinterSimulator>();
            program_ = std::make_unique<Program>(*x_, backend_, *printer_, secondSite_, processors_);
        } catch (const std::exception& e) {
            FAIL() << "the test's X server and program did not start: " << e.what();
        }
    }

    void TearDown() override
    {
        focusWatch_.reset();
        if (HasFailure() && program_) {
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
                // Keys typed from now on are the window's: the program hands keys typed while a
                // window is still being shown to the window that is to hold them. What the window
                // shows is waited for by its own sign (expectMenu, expectBoxDrawn).
                if (test(w))
                    return w;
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

    // The box as it stands once it has drawn itself: its face at two of its corners, and then the
    // same at two reads in a row (it takes the keys before it has painted).
    XWindowInfo expectBoxDrawn(const XWindowInfo& shown)
    {
        XWindowInfo box = shown;
        std::vector<unsigned long> looks, before;
        waitFor("the box's own paint", [&] {
            box = x_->info(shown.id);
            if (x_->pixel(box.x + 3, box.y + 3) != kBoxFace || x_->pixel(box.x + 3, box.y + box.height - 4) != kBoxFace)
                return false;
            before = looks;
            looks = x_->pixels(box.x, box.y, box.width, box.height);
            return !looks.empty() && looks == before;
        });
        return box;
    }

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
        // fluxbox sends the focus on to the root from any window it does not manage, the program's
        // key keeper among them, which holds the keys while the program shows no window at all (the
        // login gone, the sales window not shown yet): the program takes it back at once, but a
        // watch may see it there. Under fluxbox the focus is watched from the sales window on.
        if (GetParam().manager != WindowManager::fluxbox)
            watchTheFocus();
        x_->type(uid);
        x_->key("Tab");
        x_->type(password);
        x_->key("Return");
    }

    // After a login the menu comes, then the next invoice number; the first row of the first
    // grid is chosen half a second after the menu is asked for, as a cashier sees it highlighted.
    // Keys for the sales window wait for both: Enter counts the row chosen, and a key that works on
    // the invoice (Esc, F1, F2, F8) is not taken while the number is still being asked for.
    XWindowInfo expectMenu(size_t logins = 1)
    {
        const XWindowInfo sales = expectSales();
        waitFor("the invoice number after the menu",
                [&] { return backend_.requests("getInvNo.php").size() >= logins; });
        // The number shows in its field once its reply is in; at a later login the field still
        // shows the last one meanwhile, and nothing on the screen tells the new reply apart.
        waitFor("the invoice number shown", [&] { return numberShown(numberField(sales)); });
        waitFor("the first row of the first grid highlighted", [&] { return firstRowHighlighted(sales); });
        sales_ = sales;
        number_ = numberField(sales);
        watchTheFocus();
        return sales;
    }

    // From now on the focus is watched, where the road asks for it, to the road's end.
    void watchTheFocus()
    {
        if (watchFocus_ && !focusWatch_)
            focusWatch_ = std::make_unique<FocusWatch>(*x_, program_->pid(),
                                                       GetParam().manager == WindowManager::lateActivations);
    }

    // After a sale the program asks for the next invoice number, and a key that works on the
    // invoice is not taken until it is in: once its field shows another number than the sale's.
    void expectNextInvoiceNumber()
    {
        std::vector<unsigned long> now;
        waitFor("the next invoice number shown", [&] {
            now = numberField(sales_);
            return numberShown(now) && now != number_;
        });
        number_ = now;
    }

    // The sales window's invoice number field, inside its frame.
    std::vector<unsigned long> numberField(const XWindowInfo& sales)
    {
        return designArea(sales, 112 + 4, 430 + 4, 113 - 8, 22 - 8);
    }

    // Whether the field shows a number: its light face and dark ink (a window not yet painted
    // shows neither, or black).
    static bool numberShown(const std::vector<unsigned long>& field)
    {
        const auto sum = [](unsigned long c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
        return std::any_of(field.begin(), field.end(), [&](unsigned long c) { return sum(c) < 3 * 128; }) &&
            std::any_of(field.begin(), field.end(), [&](unsigned long c) { return sum(c) > 3 * 200; });
    }

    // Whether the first row of the sales window's first grid shows the style's highlight: most of
    // a band along its middle, under the texts, of the selection's colour.
    bool firstRowHighlighted(const XWindowInfo& sales)
    {
        const std::vector<unsigned long> band = designArea(sales, 32, 148, 364, 8);
        return !band.empty() && static_cast<size_t>(std::count(band.begin(), band.end(), kHighlight)) > band.size() / 2;
    }

    // What the sales window shows in a rectangle of its design of 800 x 600.
    std::vector<unsigned long> designArea(const XWindowInfo& sales, int x, int y, int width, int height)
    {
        return x_->pixels(sales.x + x * sales.width / 800, sales.y + y * sales.height / 600,
                          std::max(1, width * sales.width / 800), std::max(1, height * sales.height / 600));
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
        expectTodaysInvoicesListed();
        x_->key("Return");
        return expectWindow("發票明細");
    }

    // Today's invoices in their report, which holds the keys: Enter opens the invoice chosen, the
    // first once the list is filled, as its highlight shows.
    void expectTodaysInvoicesListed()
    {
        waitFor("today's invoices", [&] { return backend_.requests("getF3.php").size() == 1; });
        waitFor("today's first invoice chosen", [&] {
            const XWindowId list = x_->focusedClient(program_->pid());
            if (!list)
                return false;
            const XWindowInfo w = x_->info(list);
            const std::vector<unsigned long> all = x_->pixels(w.x, w.y, w.width, w.height);
            return std::find(all.begin(), all.end(), kHighlight) != all.end();
        });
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
    // The sales window as the last menu found it, and its invoice number field as it was shown last.
    XWindowInfo sales_;
    std::vector<unsigned long> number_;
};
