// A timed program: the daily page from the cashier's F10 to the page drawn, at the first showing
// after start (the browser engine starts with it) and at the second, beside a plain browser view
// of the toolkit loading the same page into a window of the same size and scale.
//
//   bench_daily_page [--rounds N] [--also PROGRAM ...]
//
// Each round runs every side in a process of its own, in turn (this program's window, the plain
// view, then each PROGRAM given: another build of this benchmark, whose browser plugin lies next
// to it), so that the first showing always starts the engine afresh and a drift of the machine's
// speed reaches all sides alike. Prints each side's median of the first and of the second showing
// and its ratio to the plain view. The page tells the backend simulator once it has drawn its
// first frame after its load; the time runs from the window's showing to that request.
//
//   bench_daily_page --side program     one process of the program's side: prints
//                                       "first SECONDS second SECONDS" (bench_daily_page_plain the
//                                       plain view's)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QScreen>

#include "CounterScreen.h"
#include "DailyPage.h"
#include "platform/ui/Testing.h"
#include "reports/F10_Form.h"

namespace {

using namespace dailypage;

// The program's daily window, shown as F10 shows it.
std::vector<double> programShowings(BackendSimulator& sim, PageArea& area)
{
    openCounterScreen("ticket-bench-daily-page", sim.host());
    // The sales window fills the screen (maximised), as on a counter: in place before the first
    // showing, so that both showings are at the same scale.
    plat::testing::waitUntil(
        [] {
            return MainForm->ScaledLayout1->PixelHeight() <=
                QGuiApplication::primaryScreen()->availableGeometry().height();
        },
        5000);
    F10_Form = new TF10_Form();
    std::vector<double> seconds;
    for (int showing = 0; showing < 2; ++showing) {
        sim.clearLog();
        const Clock::time_point start = Clock::now();
        plat::testing::setModalHandler([&](TForm*) {
            seconds.push_back(secondsToDrawn(sim, start));
            area = {F10_Form->WebBrowser1->PixelWidth(), F10_Form->WebBrowser1->PixelHeight(),
                    F10_Form->ScaledLayout1->childScaleY()};
            F10_Form->SetModalResult(mrCancel);
        });
        F10_Form->ShowModal();
        plat::testing::setModalHandler(nullptr);
    }
    return seconds;
}

int runProgramSide()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    BackendSimulator sim;
    setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1);
    sim.setOverride("F10_page.php", simPage(kPage));
    static TApplication app;
    app.Initialize();
    PageArea area;
    const std::vector<double> seconds = programShowings(sim, area);
    const int status = printShowings(seconds, area);
    // The engine's processes end with this one; nothing of the windows needs tidying.
    std::_Exit(status);
}

// One process of a side: its two showings, or nothing when it failed.
bool runChild(const std::string& command, double& first, double& second, PageArea& area)
{
    FILE* out = popen((command + " 2>/dev/null").c_str(), "r");
    if (!out)
        return false;
    char line[256] = {};
    bool read = false;
    while (std::fgets(line, sizeof line, out))
        read = read ||
            std::sscanf(line, "first %lf second %lf area %d %d %lf", &first, &second, &area.width, &area.height,
                        &area.scale) == 5;
    return pclose(out) == 0 && read;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 9;
    struct Side {
        std::string name, command;
        std::vector<double> first, second;
    };
    // The plain side is a program of its own, next to this one: this one keeps the browser engine
    // out of its own linking, as the program does.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string folder = std::filesystem::path(self).parent_path().string();
    std::vector<Side> sides{{"program", "'" + self + "' --side program", {}, {}},
                            {"plain view", "'" + folder + "/bench_daily_page_plain'", {}, {}}};
    // The plain view takes the page area the program's window had.
    PageArea area;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--side"))
            return runProgramSide();
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--also") && i + 1 < argc) {
            const std::string program = argv[++i];
            sides.push_back({program, "'" + program + "' --side program", {}, {}});
        }
    }
    for (int round = 0; round < rounds; ++round)
        for (Side& side : sides) {
            double first = 0, second = 0;
            std::string command = side.command;
            if (&side == &sides[1])
                command += " " + std::to_string(area.width) + " " + std::to_string(area.height) + " " +
                    std::to_string(area.scale);
            PageArea seen;
            if (!runChild(command, first, second, seen)) {
                std::fprintf(stderr, "%s: no page drawn in round %d\n", side.name.c_str(), round + 1);
                continue;
            }
            if (&side == &sides[0])
                area = seen;
            side.first.push_back(first);
            side.second.push_back(second);
        }
    const Side& plain = sides[1];
    std::printf("page area %d x %d at scale %.3f\n", area.width, area.height, area.scale);
    std::printf("%-40s %6s %12s %12s %10s %10s\n", "side", "runs", "first (s)", "second (s)", "first/pl", "second/pl");
    for (const Side& side : sides)
        std::printf("%-40s %6zu %12.3f %12.3f %10.2f %10.2f\n", side.name.c_str(), side.first.size(),
                    median(side.first), median(side.second), median(side.first) / median(plain.first),
                    median(side.second) / median(plain.second));
    return 0;
}
