#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "XDisplay.h"

namespace {

enum class Manager { None, Framing, Silent };

// The probe's lines for its four showings: where each dialog sat and what was asked of the window
// manager for it.
std::vector<std::string> probe(const XDisplay& x, Manager manager)
{
    const std::string output =
        (std::filesystem::temp_directory_path() / ("frame-probe-" + std::to_string(getpid()) + ".txt")).string();
    Launch run;
    run.argv = {FRAME_PROBE_PATH};
    if (manager == Manager::Framing)
        run.argv.push_back("--window-manager");
    if (manager == Manager::Silent)
        run.argv.push_back("--silent-window-manager");
    run.environment = {"DISPLAY=" + x.name()};
    run.output = output;
    waitpid(launch(run), nullptr, 0);
    std::vector<std::string> lines;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("showing", 0) == 0 || line.rfind("estimates", 0) == 0 || line.rfind("failed", 0) == 0)
            lines.push_back(line);
    std::filesystem::remove(output);
    return lines;
}

// On a desktop the window manager frames each dialog, the first showing too, and the frame is
// part of the outer rectangle the dialog is placed by; on a kiosk there is no frame. Either way a
// dialog sits exactly where it was placed, at every showing. The manager's estimate of the frame
// is asked for once per window and showing, though the placement reads the outer rectangle
// several times. Under a manager that offers estimates and never gives one, the first showing
// waits out the bound once and no later showing, of that window or another, waits again; the
// dialog is then placed as on a kiosk until the manager frames it. The window's frame extents are
// the manager's: nothing of the asking writes them. Real windows on a real X
// server, since the frame exists only there.
TEST(FrameExtents, ADialogSitsWhereItsOuterRectangleWasPlacedAskingTheManagerOncePerShowing)
{
    struct Case {
        const char* name;
        Manager manager;
        std::vector<std::string> lines;  // each a pattern of the line
    };
    // At a later showing of a window the manager framed before, the toolkit may still know the
    // frame, depending on how far it got with the manager letting the window go; then nothing is
    // asked.
    const std::string knownOrAskedOnce = "asked (0 answered 0|1 answered 1) unanswered 0";
    const Case cases[] = {
        {"a desktop",
         Manager::Framing,
         {"showing 1 0 0 0 0", "estimates 1 asked 1 answered 1 unanswered 0",  //
          "showing 2 0 0 0 0", "estimates 2 " + knownOrAskedOnce,              //
          "showing 3 0 0 0 0", "estimates 3 " + knownOrAskedOnce,              //
          "showing 4 0 0 0 0", "estimates 4 asked 1 answered 1 unanswered 0"}},
        {"a kiosk",
         Manager::None,
         {"showing 1 0 0 0 0", "estimates 1 asked 0 answered 0 unanswered 0",  //
          "showing 2 0 0 0 0", "estimates 2 asked 0 answered 0 unanswered 0",  //
          "showing 3 0 0 0 0", "estimates 3 asked 0 answered 0 unanswered 0",  //
          "showing 4 0 0 0 0", "estimates 4 asked 0 answered 0 unanswered 0"}},
        {"a manager that never answers",
         Manager::Silent,
         {"showing 1 0 0 0 0", "estimates 1 asked 1 answered 0 unanswered 1",  //
          "showing 2 0 0 0 0", "estimates 2 asked 0 answered 0 unanswered 0",  //
          "showing 3 0 0 0 0", "estimates 3 asked 0 answered 0 unanswered 0",  //
          "showing 4 0 0 0 0", "estimates 4 asked 0 answered 0 unanswered 0"}},
    };
    const std::string managerOutput =
        (std::filesystem::temp_directory_path() / ("silent-manager-" + std::to_string(getpid()) + ".txt")).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XDisplay x(1280, 1024, c.manager == Manager::Framing);
        pid_t silentManager = -1;
        if (c.manager == Manager::Silent) {
            Launch run;
            run.argv = {SILENT_WINDOW_MANAGER_PATH};
            run.environment = {"DISPLAY=" + x.name()};
            run.output = managerOutput;
            silentManager = launch(run);
        }
        const std::vector<std::string> lines = probe(x, c.manager);
        bool asExpected = lines.size() == c.lines.size();
        for (size_t i = 0; asExpected && i < lines.size(); ++i)
            asExpected = std::regex_match(lines[i], std::regex(c.lines[i]));
        EXPECT_TRUE(asExpected) << ::testing::PrintToString(lines);
        if (silentManager > 0) {
            kill(silentManager, SIGTERM);
            waitpid(silentManager, nullptr, 0);
            // The frame extents are the manager's own; asking for them writes nothing there.
            std::ifstream in(managerOutput);
            const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(said, "ready\n");
            std::filesystem::remove(managerOutput);
        }
    }
}

}  // namespace
