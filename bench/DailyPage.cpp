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
//   bench_daily_page --side program|plain     one process: prints "first SECONDS second SECONDS"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BackendSimulator.h"
#include "CounterScreen.h"
#include "platform/ui/Testing.h"
#include "reports/F10_Form.h"

namespace {

using Clock = std::chrono::steady_clock;

// A daily page of a few rows; after its load it asks for drawn.php once its first frame is drawn.
const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>日結報表</title></head><body>"
    "<h2>日結報表</h2><table border=\"1\"><tr><th>收銀員</th><th>張數</th><th>金額</th></tr>"
    "<tr><td>2001 林淑芬</td><td>12</td><td>3,600</td></tr><tr><td>2002 黃建國</td><td>8</td>"
    "<td>2,400</td></tr><tr><td>合計</td><td>20</td><td>6,000</td></tr></table><script>"
    "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => fetch('drawn.php'), 0)));"
    "</script></body></html>";

// The sales window's height on a 1280 x 1024 counter, and the page area of the daily window at
// its scale (593 x 409 of the window's 670 x 500 design).
const double kScale = 1024.0 / 600.0;
const int kPageWidth = static_cast<int>(593 * kScale);
const int kPageHeight = static_cast<int>(409 * kScale);

// Runs the event loop until the page has asked for drawn.php; seconds since start, or -1.
double secondsToDrawn(BackendSimulator& sim, Clock::time_point start)
{
    double seconds = -1;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!sim.requests("drawn.php").empty()) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            loop.quit();
        } else if (Clock::now() - start > std::chrono::seconds(60)) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return seconds;
}

// The program's daily window, shown as F10 shows it.
std::vector<double> programShowings(BackendSimulator& sim)
{
    openCounterScreen("ticket-bench-daily-page", sim.host());
    MainForm->labUID->SetText(u"2001");
    MainForm->labSite->SetText(u"7C");
    F10_Form = new TF10_Form();
    std::vector<double> seconds;
    for (int showing = 0; showing < 2; ++showing) {
        sim.clearLog();
        const Clock::time_point start = Clock::now();
        plat::testing::setModalHandler([&](TForm*) {
            seconds.push_back(secondsToDrawn(sim, start));
            F10_Form->SetModalResult(mrCancel);
        });
        F10_Form->ShowModal();
        plat::testing::setModalHandler(nullptr);
    }
    return seconds;
}

// A plain view in a window of the page area's size, on the toolkit's default profile, trusting the
// simulator's certificate.
std::vector<double> plainShowings(BackendSimulator& sim)
{
    std::vector<double> seconds;
    const QUrl address(QString::fromStdString(sim.baseUrl() + "F10_page.php?uid=2001&site=7C&token=5937084&db=movrel"));
    for (int showing = 0; showing < 2; ++showing) {
        sim.clearLog();
        const Clock::time_point start = Clock::now();
        auto window = std::make_unique<QWidget>();
        window->resize(kPageWidth, kPageHeight);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QWebEngineView(window.get());
        layout->addWidget(view);
        QObject::connect(view->page(), &QWebEnginePage::certificateError,
                         [](QWebEngineCertificateError error) { error.acceptCertificate(); });
        view->setZoomFactor(kScale);
        view->load(address);
        window->show();
        seconds.push_back(secondsToDrawn(sim, start));
    }
    return seconds;
}

int runSide(const std::string& side)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    BackendSimulator sim;
    setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1);
    sim.setOverride("F10_page.php", simPage(kPage));
    std::vector<double> seconds;
    if (side == "plain") {
        int argc = 1;
        char name[] = "bench_daily_page";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        seconds = plainShowings(sim);
    } else {
        static TApplication app;
        app.Initialize();
        seconds = programShowings(sim);
    }
    if (seconds.size() != 2 || seconds[0] < 0 || seconds[1] < 0) {
        std::printf("no page drawn\n");
        return 1;
    }
    std::printf("first %.4f second %.4f\n", seconds[0], seconds[1]);
    std::fflush(stdout);
    // The engine's processes end with this one; nothing of the windows needs tidying.
    std::_Exit(0);
}

// One process of a side: its two showings, or nothing when it failed.
bool runChild(const std::string& program, const std::string& side, double& first, double& second)
{
    const std::string command = "'" + program + "' --side " + side + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return false;
    char line[256] = {};
    bool read = false;
    while (std::fgets(line, sizeof line, out))
        read = read || std::sscanf(line, "first %lf second %lf", &first, &second) == 2;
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
        std::string name, program, side;
        std::vector<double> first, second;
    };
    std::vector<Side> sides{{"program", argv[0], "program", {}, {}}, {"plain view", argv[0], "plain", {}, {}}};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--side") && i + 1 < argc)
            return runSide(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--also") && i + 1 < argc) {
            const std::string program = argv[++i];
            sides.push_back({program, program, "program", {}, {}});
        }
    }
    for (int round = 0; round < rounds; ++round)
        for (Side& side : sides) {
            double first = 0, second = 0;
            if (!runChild(side.program, side.side, first, second)) {
                std::fprintf(stderr, "%s: no page drawn in round %d\n", side.name.c_str(), round + 1);
                continue;
            }
            side.first.push_back(first);
            side.second.push_back(second);
        }
    const Side& plain = sides[1];
    std::printf("%-40s %6s %12s %12s %10s %10s\n", "side", "runs", "first (s)", "second (s)", "first/pl", "second/pl");
    for (const Side& side : sides)
        std::printf("%-40s %6zu %12.3f %12.3f %10.2f %10.2f\n", side.name.c_str(), side.first.size(),
                    median(side.first), median(side.second), median(side.first) / median(plain.first),
                    median(side.second) / median(plain.second));
    return 0;
}
