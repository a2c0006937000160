// The plain side of bench_daily_page: a browser view of the toolkit, nothing of the program, in a
// window of the daily window's page area, loading the same page; its first and its second showing.
// Run by bench_daily_page, which gives it the page area the program's window had:
//
//   bench_daily_page_plain WIDTH HEIGHT SCALE     prints "first SECONDS second SECONDS area ..."

#include <QApplication>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "DailyPage.h"

using namespace dailypage;

namespace {

// A plain view in a window of the page area's size, on the toolkit's default profile, trusting the
// simulator's certificate.
std::vector<double> plainShowings(BackendSimulator& sim, const PageArea& area)
{
    std::vector<double> seconds;
    const QUrl address(QString::fromStdString(sim.baseUrl() + "F10_page.php?uid=2001&site=7C&token=5937084&db=movrel"));
    for (int showing = 0; showing < 2; ++showing) {
        sim.clearLog();
        const Clock::time_point start = Clock::now();
        auto window = std::make_unique<QWidget>();
        window->resize(area.width, area.height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QWebEngineView(window.get());
        layout->addWidget(view);
        QObject::connect(view->page(), &QWebEnginePage::certificateError,
                         [](QWebEngineCertificateError error) { error.acceptCertificate(); });
        view->setZoomFactor(area.scale);
        view->load(address);
        window->show();
        seconds.push_back(secondsToDrawn(sim, start));
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    BackendSimulator sim;
    sim.setOverride("F10_page.php", simPage(kPage));
    PageArea area;
    if (argc >= 4)
        area = {std::atoi(argv[1]), std::atoi(argv[2]), std::atof(argv[3])};
    QApplication app(argc, argv);
    const int status = printShowings(plainShowings(sim, area), area);
    // The engine's processes end with this one; nothing of the window needs tidying.
    std::_Exit(status);
}
