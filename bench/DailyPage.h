#pragma once
// What both sides of bench_daily_page share: the page, the page area, and the wait for the page's
// first frame after its load.

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BackendSimulator.h"

namespace dailypage {

using Clock = std::chrono::steady_clock;

// A daily page of a few rows; after its load it asks for drawn.php once its first frame is drawn.
inline const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>日結報表</title></head><body>"
    "<h2>日結報表</h2><table border=\"1\"><tr><th>收銀員</th><th>張數</th><th>金額</th></tr>"
    "<tr><td>2001 林淑芬</td><td>12</td><td>3,600</td></tr><tr><td>2002 黃建國</td><td>8</td>"
    "<td>2,400</td></tr><tr><td>合計</td><td>20</td><td>6,000</td></tr></table><script>"
    "addEventListener('load', () => requestAnimationFrame(() => setTimeout(() => fetch('drawn.php'), 0)));"
    "</script></body></html>";

// The daily window's page area, in pixels, and its scale.
struct PageArea {
    int width = 593, height = 409;
    double scale = 1;
};

// Runs the event loop until the page has asked for drawn.php; seconds since start, or -1.
inline double secondsToDrawn(BackendSimulator& sim, Clock::time_point start)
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

// One side's line for the driver.
inline int printShowings(const std::vector<double>& seconds, const PageArea& area)
{
    if (seconds.size() != 2 || seconds[0] < 0 || seconds[1] < 0) {
        std::printf("no page drawn\n");
        return 1;
    }
    std::printf("first %.4f second %.4f area %d %d %.4f\n", seconds[0], seconds[1], area.width, area.height,
                area.scale);
    std::fflush(stdout);
    return 0;
}

}  // namespace dailypage
