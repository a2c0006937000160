#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "XDisplay.h"

namespace {

// The probe's lines for its three showings.
std::vector<std::string> probe(const XDisplay& x)
{
    const std::string output =
        (std::filesystem::temp_directory_path() / ("frame-probe-" + std::to_string(getpid()) + ".txt")).string();
    Launch run;
    run.argv = {FRAME_PROBE_PATH};
    if (x.hasWindowManager())
        run.argv.push_back("--window-manager");
    run.environment = {"DISPLAY=" + x.name()};
    run.output = output;
    waitpid(launch(run), nullptr, 0);
    std::vector<std::string> lines;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("showing", 0) == 0 || line.rfind("failed", 0) == 0)
            lines.push_back(line);
    std::filesystem::remove(output);
    return lines;
}

// On a desktop the window manager frames each dialog, the first showing too, and the frame is
// part of the outer rectangle the dialog is placed by; on a kiosk there is no frame. Either way a
// dialog sits exactly where it was placed, at every showing. Real windows on a real X server,
// since the frame exists only there.
TEST(FrameExtents, ADialogSitsWhereItsOuterRectangleWasPlaced)
{
    const std::vector<std::string> inPlace = {"showing 1 0 0 0 0", "showing 2 0 0 0 0", "showing 3 0 0 0 0"};
    for (bool windowManager : {true, false}) {
        SCOPED_TRACE(windowManager ? "a desktop" : "a kiosk");
        XDisplay x(1280, 1024, windowManager);
        // Each line: the showing, then the frame's offset and size against the asked ones.
        EXPECT_EQ(probe(x), inPlace);
    }
}

}  // namespace
