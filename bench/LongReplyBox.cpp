// A timed program: how long a long backend text takes from its reply to the box that shows it,
// and the memory it costs. The today's-invoices window asks a backend simulator for its rows and
// gets a page of the given size that is no JSON, which the window shows in an information box;
// the time runs from the request to the box on screen and painted. A real box, not the test
// hook: the point is the box's own layout of the text. Prints one line per size, with the
// program's peak memory so far.
//
//   bench_long_reply_box [KiB ...]      (default: 64 1024 10240)

#include <sys/resource.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BackendSimulator.h"
#include "CounterScreen.h"
#include "platform/ui/Forms.h"
#include "reports/F3_Form.h"

namespace {

using Clock = std::chrono::steady_clock;

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A page of the given size, lines of words as a web server's error page has them.
std::string pageOf(size_t bytes)
{
    std::string page = "<html><body>\n";
    while (page.size() < bytes)
        page += "Fatal error: Allowed memory size exhausted in /var/www/kovent/rest/getF3.php on line 42<br>\n";
    page.resize(bytes);
    return page;
}

// Waits for the information box, paints it and closes it; the time from the start to the box
// painted, or a negative time when none came within the bound.
double secondsToBox(Clock::time_point start, int boundSeconds)
{
    double seconds = -1;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            box->repaint();
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            box->done(QMessageBox::Ok);
            poll.stop();
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            return;
        }
        if (Clock::now() - start > std::chrono::seconds(boundSeconds)) {
            poll.stop();
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> sizesKiB;
    for (int i = 1; i < argc; ++i)
        sizesKiB.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizesKiB.empty())
        sizesKiB = {64, 1024, 10240};

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    BackendSimulator sim;
    setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1);
    static TApplication app;
    app.Initialize();
    openCounterScreen("ticket-bench-long-reply", sim.host());
    F3_Form = new TF3_Form();

    std::printf("%10s %12s %14s\n", "reply KiB", "to box (s)", "peak RSS (MB)");
    for (size_t kib : sizesKiB) {
        SimOverride page;
        page.body = pageOf(kib * 1024);
        page.contentType = "text/html";
        sim.setOverride("getF3.php", page);
        const Clock::time_point start = Clock::now();
        F3_Form->Show();
        const double seconds = secondsToBox(start, 600);
        F3_Form->Hide();
        if (seconds < 0)
            std::printf("%10zu %12s %14.0f\n", kib, "no box", peakKiB() / 1024.0);
        else
            std::printf("%10zu %12.3f %14.0f\n", kib, seconds, peakKiB() / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
