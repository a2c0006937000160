// Where the keys go once a dialog closes, on a bare X server (a kiosk), with the platform's own
// windows (tests/support/key_probe): two windows shown one after the other, and a dialog opened over
// the second of them before the toolkit heard of either becoming active. When the dialog closes,
// the keys typed next reach the second window, the latest shown, and not the first; whether the
// dialog closes by a key while it holds the X input focus, or by a click just after another client
// took the focus from it (when the toolkit still counts the dialog as active, which the X server
// does not); and also where the first window had become active before the second was shown. Then
// the latest shown of three plain windows takes the keys when the third hides itself, and a dialog
// shown and hidden before its map came back is never asked to become active.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "XDisplay.h"

namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class KeyProbe {
public:
    // The probe, shown as `mode` says (tests/support/key_probe): none, "--first-active", "--three",
    // "--shown-and-hidden".
    KeyProbe(const XDisplay& x, const std::string& mode)
        : output_(std::filesystem::temp_directory_path() / ("key-probe-" + std::to_string(getpid()) + ".txt"))
    {
        Launch probe;
        probe.argv = {KEY_PROBE_PATH};
        if (!mode.empty())
            probe.argv.push_back(mode);
        probe.environment = {"DISPLAY=" + x.name()};
        probe.output = output_.string();
        pid_ = launch(probe);
    }
    ~KeyProbe()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove(output_);
    }
    pid_t pid() const { return pid_; }
    // What the probe said of its windows, line by line (the toolkit's own warnings left out).
    std::string said() const
    {
        std::ifstream in(output_);
        std::string lines;
        for (std::string line; std::getline(in, line);)
            for (const char* said : {"dialog ", "first ", "second ", "third ", "hidden", "ready", "map "})
                if (line.rfind(said, 0) == 0)
                    lines += line + "\n";
        return lines;
    }
    bool says(const std::string& line) const { return said().find(line + "\n") != std::string::npos; }

private:
    std::filesystem::path output_;
    pid_t pid_;
};

TEST(KeysHandedBack, ToTheSecondOfTwoWindowsWhenTheDialogOpenedOverItCloses)
{
    enum class Close { byEscape, byClickWithTheFocusTakenAway, byEscapeWithTheFirstActive };
    for (const Close how : {Close::byEscape, Close::byClickWithTheFocusTakenAway, Close::byEscapeWithTheFirstActive}) {
        SCOPED_TRACE(how == Close::byEscape                           ? "closed by Esc"
                         : how == Close::byClickWithTheFocusTakenAway ? "closed by a click, the focus taken away"
                                                                      : "closed by Esc, the first window active");
        XDisplay x(800, 600, false);
        KeyProbe probe(x, how == Close::byEscapeWithTheFirstActive ? "--first-active" : "");
        auto focusedTitle = [&] {
            const XWindowId id = x.focusedClient(probe.pid());
            return id ? x.info(id).title : std::string();
        };
        ASSERT_TRUE(waitUntil([&] { return focusedTitle() == "dialog"; })) << probe.said();
        if (how != Close::byClickWithTheFocusTakenAway) {
            x.key("Escape");
        } else {
            const XWindowInfo dialog = x.info(x.focusedClient(probe.pid()));
            x.focusNothing();
            x.click(dialog.x + dialog.width / 2, dialog.y + dialog.height / 2);
        }
        ASSERT_TRUE(waitUntil([&] { return probe.said().find("dialog closed\n") != std::string::npos; }))
            << probe.said();
        EXPECT_TRUE(waitUntil([&] { return !focusedTitle().empty(); }))
            << "no window of the program took the X input focus back";
        x.key("x");
        EXPECT_TRUE(waitUntil([&] { return probe.said().find(" x\n") != std::string::npos; }, 2s))
            << "the key reached no window";
        EXPECT_EQ(probe.said(), "dialog closed\nsecond x\n");
    }
}

// No dialog and no owner decides where the keys go once a window hides itself: the latest shown of
// the windows left takes them.
TEST(KeysHandedBack, ToTheLatestShownOfThreeWindowsWhenTheThirdHides)
{
    XDisplay x(800, 600, false);
    KeyProbe probe(x, "--three");
    ASSERT_TRUE(waitUntil([&] { return probe.says("ready"); })) << probe.said();
    x.key("Escape");
    ASSERT_TRUE(waitUntil([&] { return probe.says("hidden"); })) << probe.said();
    x.key("x");
    EXPECT_TRUE(waitUntil([&] { return probe.said().find(" x\n") != std::string::npos; }, 2s))
        << "the key reached no window";
    EXPECT_EQ(probe.said(), "ready\nhidden\nsecond x\n");
}

// A dialog shown and hidden again before the answer to its map comes back: the program asks no
// window manager to activate it afterwards (one that does gives the focus to a window going away,
// and it falls to the pointer's root as the manager lets the window go).
TEST(KeysHandedBack, NoActivationIsAskedForADialogHiddenBeforeItsMapCameBack)
{
    XDisplay x(800, 600, WindowManager::slowFallback);
    KeyProbe probe(x, "--shown-and-hidden");
    ASSERT_TRUE(waitUntil([&] { return probe.says("map came back"); })) << probe.said();
    // The probe asked for whatever it asked for before it said so; the manager reads what comes
    // after it, an activation of a window that does not exist, in the same order.
    x.askToActivate(0x1fffff);
    ASSERT_TRUE(waitUntil([&] { return x.managerSaid().find("not shown: 0x1fffff") != std::string::npos; }))
        << x.managerSaid();
    const std::string said = x.managerSaid();
    EXPECT_EQ(said.find("not shown: 0x1fffff"), said.find("not shown: ")) << said;
}

}  // namespace
