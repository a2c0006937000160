#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A process of the test's own, ended when the test ends.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& display = {})
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0)
                env.emplace_back(*e);
        if (!display.empty())
            env.push_back("DISPLAY=" + display);
        std::vector<char*> args, envp;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, args[0], &quiet, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&quiet);
    }
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An X server of the test's own, on the first free display from :40 to :49.
struct XServer {
    std::unique_ptr<Child> process;
    std::string display;

    XServer()
    {
        for (int n = 40; n <= 49 && display.empty(); ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat info;
            if (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &info) == 0 || stat(socket.c_str(), &info) == 0)
                continue;
            auto server = std::make_unique<Child>(std::vector<std::string>{
                "/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
            if (waitFor([&] { return stat(socket.c_str(), &info) == 0 || !server->running(); },
                        std::chrono::seconds(10)) &&
                server->running()) {
                process = std::move(server);
                display = ":" + std::to_string(n);
            }
        }
    }
};

std::vector<std::string> probe(const std::string& display, bool windowManager)
{
    const std::string command =
        "DISPLAY=" + display + " " FRAME_PROBE_PATH + std::string(windowManager ? " --window-manager" : "");
    std::vector<std::string> lines;
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return lines;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        lines.push_back(text);
    }
    pclose(out);
    return lines;
}

// On a desktop the window manager frames each dialog, the first showing too, and the frame is
// part of the outer rectangle the dialog is placed by; on a kiosk there is no frame. Either way a
// dialog sits exactly where it was placed, at every showing. Real windows on a real X server,
// since the frame exists only there.
TEST(FrameExtents, ADialogSitsWhereItsOuterRectangleWasPlaced)
{
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0) << "Xvfb is needed (scripts/setup.sh installs it)";
    ASSERT_EQ(access("/usr/bin/openbox", X_OK), 0) << "openbox is needed (scripts/setup.sh installs it)";
    const struct Case {
        const char* what;
        bool windowManager;
    } cases[] = {{"a desktop", true}, {"a kiosk", false}};
    const std::vector<std::string> inPlace = {"showing 1 0 0 0 0", "showing 2 0 0 0 0", "showing 3 0 0 0 0"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XServer server;
        ASSERT_FALSE(server.display.empty()) << "no free display from :40 to :49";
        std::unique_ptr<Child> manager;
        if (c.windowManager)
            manager = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/openbox"}, server.display);
        // Each line: the showing, then the frame's offset and size against the asked ones.
        EXPECT_EQ(probe(server.display, c.windowManager), inPlace);
    }
}

}  // namespace
