// A scanner's burst of digits on a real X server, from the keys sent to the edit showing them: 6 and
// 16 digits sent at once through XTEST into the count dialog (請輸入數量, over the sales window) and,
// beside it, into a plain line edit of a minimal toolkit program that reads its keys the toolkit's
// own way. Each side counts the time from the first key sent to the start of the edit's paint that
// shows every digit, and the edit's paints meanwhile. Prints the median and 90th percentile of
// each, and the mean number of paints.
//
// The program starts its own Xvfb (a bare server, or with --desktop under openbox) and runs each
// side as a process of its own on it, the sides alternating; usage:
//   bench_key_burst [--desktop] [rounds per side and size, default 60]

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CounterScreen.h"
#include "KeyBurstSender.h"
#include "XDisplay.h"
#include "counter/InputKovent.h"
#include "platform/ui/Testing.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSizes[] = {6, 16};

// Counts the edit's paints and notes when the first paint with the whole burst in it begins.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QLineEdit* edit) : edit_(edit) { edit_->installEventFilter(this); }

    void expect(const QString& text, QEventLoop* loop)
    {
        wanted_ = text;
        loop_ = loop;
        paints = 0;
        shown = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == edit_ && event->type() == QEvent::Paint) {
            ++paints;
            if (!shown && !wanted_.isEmpty() && edit_->text() == wanted_) {
                shown = true;
                shownAt = Clock::now();
                if (loop_)
                    loop_->quit();
            }
        }
        return false;
    }

    int paints = 0;
    bool shown = false;
    Clock::time_point shownAt;

private:
    QLineEdit* edit_;
    QString wanted_;
    QEventLoop* loop_ = nullptr;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition() && Clock::now() < deadline)
        runFor(5);
    return condition();
}

// The bursts, sizes alternating, each line "size milliseconds paints" on the standard output.
void measure(QLineEdit* edit, int rounds)
{
    if (!waitFor([edit] { return edit->isActiveWindow() && edit->hasFocus(); }, 10000)) {
        std::fprintf(stderr, "the edit never held the keys\n");
        std::exit(2);
    }
    runFor(300);
    KeyBurstSender keys;
    if (!keys.connected()) {
        std::fprintf(stderr, "no X display for the keys\n");
        std::exit(2);
    }
    PaintWatch watch(edit);
    for (int round = 0; round < rounds; ++round)
        for (int size : kSizes) {
            edit->clear();
            runFor(40);  // the cleared edit painted, the last burst's releases gone
            std::string digits;
            for (int i = 0; i < size; ++i)
                digits += static_cast<char>('0' + (round + i + 1) % 10);
            keys.prepare(digits);
            QEventLoop loop;
            watch.expect(QString::fromStdString(digits), &loop);
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            const auto sent = Clock::now();
            keys.send();
            if (!watch.shown)
                loop.exec();
            if (!watch.shown) {
                std::fprintf(stderr, "the burst of %d never showed (the edit shows \"%s\")\n", size,
                             edit->text().toUtf8().constData());
                std::exit(2);
            }
            const double ms = std::chrono::duration<double, std::milli>(watch.shownAt - sent).count();
            std::printf("%d %.3f %d\n", size, ms, watch.paints);
        }
    std::fflush(stdout);
}

int plainSide(int rounds)
{
    int argc = 1;
    char name[] = "plain-edit";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    dialog.resize(376, 238);
    dialog.show();
    dialog.activateWindow();
    edit->setFocus();
    measure(edit, rounds);
    return 0;
}

int countDialogSide(int rounds)
{
    static TApplication app;
    app.Initialize();
    openCounterScreen("ticket-bench-keys");
    InputKovent = new TInputKovent();
    plat::testing::setModalHandler([rounds](TForm* form) {
        measure(static_cast<QLineEdit*>(InputKovent->edtCount->widget()), rounds);
        form->SetModalResult(mrCancel);
    });
    InputKovent->SetCaption(u"請輸入數量");
    InputKovent->ShowModal();
    return 0;
}

struct Figures {
    std::vector<double> ms;
    std::vector<int> paints;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

// Bursts typed into both sides, in turns, and their figures printed.
int measure(bool desktop, int rounds)
{
    XDisplay x(1280, 1024, desktop);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto output = std::filesystem::temp_directory_path() / ("bench-key-burst-" + std::to_string(getpid()));
    std::map<std::string, std::map<int, Figures>> figures;
    const char* const sides[] = {"plain", "count"};
    // The sides alternate, in runs of a few rounds each, so that both see the same machine.
    const int runs = 4;
    for (int run = 0; run < runs; ++run)
        for (const char* side : sides) {
            Launch process;
            process.argv = {self, "--side", side, std::to_string((rounds + runs - 1) / runs)};
            process.environment = {"DISPLAY=" + x.name(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp"};
            process.output = output.string();
            int status = 0;
            waitpid(launch(process), &status, 0);
            std::ifstream in(output);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "the %s side failed:\n%s\n", side,
                             std::string(std::istreambuf_iterator<char>(in), {}).c_str());
                return 1;
            }
            int size, paints;
            double ms;
            std::string line;
            while (std::getline(in, line))
                if (std::sscanf(line.c_str(), "%d %lf %d", &size, &ms, &paints) == 3) {
                    figures[side][size].ms.push_back(ms);
                    figures[side][size].paints.push_back(paints);
                }
        }
    std::filesystem::remove(output);
    std::printf("%s X server, %d bursts per side and size\n", desktop ? "openbox on the" : "a bare", rounds);
    std::printf("%-22s %6s %12s %12s %12s\n", "side", "digits", "median ms", "p90 ms", "mean paints");
    for (const char* side : sides)
        for (int size : kSizes) {
            const Figures& f = figures[side][size];
            if (f.ms.empty())
                continue;
            double paints = 0;
            for (int p : f.paints)
                paints += p;
            std::printf("%-22s %6d %12.2f %12.2f %12.2f\n",
                        std::strcmp(side, "plain") == 0 ? "plain line edit" : "count dialog", size,
                        percentile(f.ms, 0.5), percentile(f.ms, 0.9), paints / static_cast<double>(f.paints.size()));
        }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--side") == 0) {
        const int rounds = std::atoi(argv[3]);
        return std::strcmp(argv[2], "plain") == 0 ? plainSide(rounds) : countDialogSide(rounds);
    }
    bool desktop = false;
    int rounds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--desktop") == 0)
            desktop = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    // An X server that does not start is said, not an abort.
    try {
        return measure(desktop, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_key_burst: %s\n", e.what());
        return 1;
    }
}
