/*
 * Runs a private Xvfb server, with a window manager when asked, and holds one Xlib connection to
 * it, through which tests fake keys and pointer moves with XTest, read window titles, owners,
 * states, focus and pixels, and send requests to the manager. launch forks every helper process
 * with an environment and processor set made before the fork. start reads the server's display
 * number from a pipe, records which key bears each symbol on the keyboard it starts with, then
 * starts the manager and waits until it announces itself; release takes the connection, manager
 * and server down in that order. Most requests end in a sync, so the server has handled them
 * before the next read. FocusWatch polls the focus on its own xcb connection in a thread and
 * records each stretch spent outside the watched process's windows, which finish stops and
 * returns.
 */
#include "XDisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// Every member reaches the Xlib connection kept in display_ through this cast.
Display* dpy(void* d)
{
    return static_cast<Display*>(d);
}

// Windows come and go while they are looked at; a request about one that is gone is no fault.
int ignoreErrors(Display*, XErrorEvent*)
{
    // Returning here lets the failing call come back with its failure, where Xlib's default
    // handler would end the test process.
    return 0;
}

// Ends a process started here and reaps it; its wait status (of its own end, when it had ended
// already), 0 for none.
int stop(pid_t pid)
{
    // Members hold -1 once their process is stopped, so stopping twice, or a process never
    // started, does nothing.
    if (pid <= 0)
        return 0;
    kill(pid, SIGTERM);
    int status = 0;
    // SIGTERM first, then up to 200 polls 10 ms apart, about two seconds, before SIGKILL and a
    // blocking wait that always reaps it.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

// Why a server that never gave its display number did not start, from how it ended.
std::string whyNotStarted(int status)
{
    // 127 is the status the child in launch exits with when execvpe fails, which is mostly a
    // program not on PATH.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "not found on PATH: is it installed?";
    if (WIFEXITED(status))
        return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "it ended by signal " + std::to_string(WTERMSIG(status));
    return "it gave no display number";
}

// Reads one 32-bit item; Xlib hands items of format 32 back as longs, so the first long of the
// data is the value. False when the property is missing, of another type or of another size.
bool readCardinal(Display* d, Window w, Atom prop, unsigned long& value)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return false;
    const bool ok = data && count == 1 && format == 32;
    if (ok)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return ok;
}

// Reads up to 4096 32-bit units of the property; empty when it is missing or not of the type
// asked.
std::string readText(Display* d, Window w, Atom prop, Atom type)
{
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(d, w, prop, 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success &&
        data)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

// A window is the process's when its _NET_WM_PID equals the process number.
bool isOfPid(Display* d, Window w, pid_t pid)
{
    unsigned long value = 0;
    return readCardinal(d, w, XInternAtom(d, "_NET_WM_PID", False), value) && static_cast<pid_t>(value) == pid;
}

// Shown on the screen: mapped, and a window one sees (the program's own input-only window, which
// only keeps the keys between two windows, is none).
bool isViewable(Display* d, Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.c_class == InputOutput;
}

// Walks the tree depth first from w; a manager's frame carries no process number, so the walk goes
// through it to the client inside. Children come in stacking order from the bottom, so the windows
// found do too.
void collect(Display* d, Window w, pid_t pid, std::vector<Window>& out)
{
    if (isOfPid(d, w, pid)) {
        if (isViewable(d, w))
            out.push_back(w);
        return;  // a client's own child windows are not windows of their own
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; ++i)
        collect(d, children[i], pid, out);
    if (children)
        XFree(children);
}

}  // namespace

// Fork and exec of a helper; the child starts a process group of its own, its input from /dev/null
// and both outputs to what.output or /dev/null.
pid_t launch(const Launch& what)
{
    // Everything the child needs is made before the fork: the test process runs threads (the
    // simulators), and a child of such a process may only call what is safe after a fork.
    std::vector<std::string> environment;
    // An inherited variable set again in what.environment is dropped and the new one appended:
    // with DISPLAY=:0 inherited and DISPLAY=:5 asked, the child sees only DISPLAY=:5.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& set : what.environment)
            replaced = replaced || set.substr(0, set.find('=')) == name;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), what.environment.begin(), what.environment.end());
    std::vector<char*> args, envp;
    for (const auto& a : what.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The output file is created or truncated, so each launch starts it empty.
    const int output = what.output.empty() ? open("/dev/null", O_WRONLY)
                                           : open(what.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int input = open("/dev/null", O_RDONLY);
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (what.processors > 0) {
        cpu_set_t all;
        if (sched_getaffinity(0, sizeof all, &all) != 0)
            throw std::runtime_error("the processors of the test cannot be read");
        // Takes the lowest-numbered processors the test itself may run on: allowed on 2, 3 and 5
        // with two asked, the child gets 2 and 3.
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < what.processors; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &processors);
                ++taken;
            }
    }
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        // Exit codes 125, 126 and 127 tell a failed processor setting, folder change and exec
        // apart for whoever reads the status.
        if (what.processors > 0 && sched_setaffinity(0, sizeof processors, &processors) != 0)
            _exit(125);
        if (!what.folder.empty() && chdir(what.folder.c_str()) != 0)
            _exit(126);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        // Nothing the test process had open reaches the child but keepFd, which for Xvfb is the
        // pipe it writes its display number to.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != what.keepFd)
                close(fd);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent's copies are no longer needed once the child holds its own.
    close(output);
    close(input);
    return pid;
}

// The constructor runs start and, when start throws, stops whatever it had started before
// rethrowing.
XDisplay::XDisplay(int width, int height, WindowManager manager)
{
    // A display that does not start leaves no server or window manager behind: the destructor does
    // not run for it.
    try {
        start(width, height, manager);
    } catch (...) {
        release();
        throw;
    }
}

// Order matters: the server first, the connection to it, the keymap read through that connection,
// then the manager, whose readiness is checked over the same connection.
void XDisplay::start(int width, int height, WindowManager manager)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // A 24-bit screen of the size asked, as "1024x768x24" for a 1024 by 768 display.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    Launch xvfb;
    xvfb.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    xvfb.keepFd = fds[1];
    xvfbPid_ = launch(xvfb);
    // With the parent's write end closed, the read below sees end of file when Xvfb ends without
    // writing, instead of waiting for ever.
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c;
    // The display number is the digits before the newline; on "5\n" the name becomes ":5".
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        // The pid is cleared before stopping, so release, run by the constructor's catch, does not
        // stop it again.
        const int status = stop(std::exchange(xvfbPid_, -1));
        throw std::runtime_error("Xvfb did not start (" + whyNotStarted(status) + ")");
    }
    name_ = ":" + number;
    // The handler is process-wide and stays for every later connection, including those opened by
    // open.
    XSetErrorHandler(ignoreErrors);
    open();
    // The US keyboard the server starts with: each symbol on the first key that bears it.
    Display* start = dpy(display_);
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(start, &first, &last);
    KeySym* map = XGetKeyboardMapping(start, static_cast<KeyCode>(first), last - first + 1, &perKey);
    // Levels 0 and 1 only, the plain and shifted symbols; a symbol on several keys keeps the
    // first. With keycode 10 bearing 1 and exclam, 1 is struck as key 10 and exclam as key 10 with
    // shift.
    for (int code = first; map && code <= last; ++code)
        for (int level = 0; level < std::min(perKey, 2); ++level) {
            const KeySym sym = map[(code - first) * perKey + level];
            bool known = sym == NoSymbol;
            for (const auto& k : usKeys_)
                known = known || k.first == sym;
            if (!known)
                usKeys_.push_back({sym, {static_cast<unsigned char>(code), level == 1}});
        }
    if (map)
        XFree(map);
    if (manager != WindowManager::none) {
        Launch wm;
        wm.argv = manager == WindowManager::openbox ? std::vector<std::string>{"openbox", "--sm-disable"}
            : manager == WindowManager::fluxbox     ? std::vector<std::string>{"fluxbox"}
            : manager == WindowManager::lateActivations
            ? std::vector<std::string>{FOCUS_MANAGER_PATH, "--hold-activations"}
            : std::vector<std::string>{FOCUS_MANAGER_PATH};
        wm.environment = {"DISPLAY=" + name_};
        // A folder of the manager's own for what it says and, for fluxbox, as its home: fluxbox
        // writes its configuration there at its first start, and none is shared between runs side
        // by side.
        char folder[] = "/tmp/window-manager-XXXXXX";
        // mkdtemp replaces the Xs with a unique name, so runs side by side get folders of their
        // own.
        if (!mkdtemp(folder))
            throw std::runtime_error("cannot make a folder for the window manager");
        managerHome_ = folder;
        wm.output = managerHome_ + "/output";
        if (manager == WindowManager::fluxbox) {
            wm.environment.push_back("HOME=" + managerHome_);
            // Its styles set the wallpaper through a helper that, missing here, says so in a window
            // of its own, which takes the focus: a desktop keeps its own background instead.
            std::filesystem::create_directory(managerHome_ + "/.fluxbox");
            std::ofstream(managerHome_ + "/.fluxbox/overlay") << "background: none\n";
        }
        wmPid_ = launch(wm);
        // The window manager is ready once it has announced itself on the root window.
        Display* d = dpy(display_);
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        bool ready = false;
        // Up to 1000 polls 10 ms apart, about ten seconds, for the root's _NET_SUPPORTING_WM_CHECK
        // to hold one window.
        for (int i = 0; i < 1000 && !ready; ++i) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                   &after, &data) == Success &&
                data && count == 1)
                ready = true;
            if (data)
                XFree(data);
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ready)
            throw std::runtime_error("the window manager did not start (is openbox installed?)");
    }
}

// Everything the manager has written to its output file so far; empty when nothing can be read
// there.
std::string XDisplay::managerSaid() const
{
    std::ifstream in(managerHome_ + "/output");
    std::stringstream said;
    said << in.rdbuf();
    return said.str();
}

XDisplay::~XDisplay()
{
    release();
}

// Each member is emptied as it is released, so a second call does nothing; the connection goes
// before the server it is open on.
void XDisplay::release()
{
    if (display_)
        XCloseDisplay(dpy(std::exchange(display_, nullptr)));
    stop(std::exchange(wmPid_, -1));
    stop(std::exchange(xvfbPid_, -1));
    if (!managerHome_.empty())
        std::filesystem::remove_all(std::exchange(managerHome_, std::string()));
}

// Also used to reopen, after setLayout, a connection whose view of the keyboard is out of date;
// usKeys_ is not read again.
void XDisplay::open()
{
    // A new connection before the old one goes: the server resets itself when its last client
    // leaves.
    Display* opened = XOpenDisplay(name_.c_str());
    if (!opened)
        throw std::runtime_error("cannot open display " + name_);
    if (display_)
        XCloseDisplay(dpy(display_));
    display_ = opened;
}

// Waits until the server has handled every request this connection has sent; queued events are
// kept.
void XDisplay::sync()
{
    XSync(dpy(display_), False);
}

// Title from _NET_WM_NAME in UTF-8, else WM_NAME; dialogType when any of up to 16 window types is
// the dialog type. Position and size stay at their defaults when the window's attributes cannot be
// read, as for a window already gone.
XWindowInfo XDisplay::info(XWindowId id)
{
    Display* d = dpy(display_);
    XWindowInfo i;
    i.id = id;
    i.title = readText(d, id, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False));
    if (i.title.empty())
        i.title = readText(d, id, XA_WM_NAME, AnyPropertyType);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    if (XGetWindowProperty(d, id, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 16, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        for (unsigned long k = 0; k < count; ++k)
            if (reinterpret_cast<Atom*>(data)[k] == dialog)
                i.dialogType = true;
    }
    if (data)
        XFree(data);
    XWindowAttributes a;
    if (XGetWindowAttributes(d, id, &a)) {
        Window child;
        // The window's origin in root coordinates, which under a manager lies inside the frame's
        // border and title bar.
        XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &i.x, &i.y, &child);
        i.width = a.width;
        i.height = a.height;
    }
    return i;
}

// The window named in WM_TRANSIENT_FOR, 0 when the property is absent.
XWindowId XDisplay::ownerOf(XWindowId id)
{
    Display* d = dpy(display_);
    Window owner = None;
    return XGetTransientForHint(d, id, &owner) ? owner : 0;
}

// True only when the manager has set WM_STATE to IconicState; with no manager there is no WM_STATE
// and the answer is false.
bool XDisplay::minimised(XWindowId id)
{
    Display* d = dpy(display_);
    const Atom state = XInternAtom(d, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (XGetWindowProperty(d, id, state, 0, 2, False, state, &type, &format, &count, &after, &data) == Success &&
        data && count >= 1 && format == 32)
        iconic = reinterpret_cast<unsigned long*>(data)[0] == IconicState;
    if (data)
        XFree(data);
    return iconic;
}

namespace {

// A client message to the root with the redirect and notify masks, the way such requests reach a
// window manager; the sync sends it before returning.
void sendToManager(Display* d, XWindowId id, const char* type, long first, long second)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = id;
    message.xclient.message_type = XInternAtom(d, type, False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = first;
    message.xclient.data.l[1] = second;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XSync(d, False);
}

}  // namespace

void XDisplay::askToMinimise(XWindowId id)
{
    // WM_CHANGE_STATE carrying IconicState asks the manager to minimise the window; nothing
    // minimises it without a manager.
    sendToManager(dpy(display_), id, "WM_CHANGE_STATE", IconicState, 0);
}

void XDisplay::askToActivate(XWindowId id)
{
    // From a pager (source 2), at the current time: a person's choice, which a manager carries out.
    sendToManager(dpy(display_), id, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

// The sync first makes sure this connection's own earlier requests are handled before the tree is
// read.
std::vector<XWindowInfo> XDisplay::windowsOf(pid_t pid)
{
    Display* d = dpy(display_);
    sync();
    std::vector<Window> found;
    collect(d, DefaultRootWindow(d), pid, found);
    std::vector<XWindowInfo> out;
    for (Window w : found)
        out.push_back(info(w));
    return out;
}

// Climbs from the focus window to the first one carrying the process number; 0 when the focus is
// None or PointerRoot, lies outside the process's windows, or that window is not viewable.
XWindowId XDisplay::focusedClient(pid_t pid)
{
    Display* d = dpy(display_);
    sync();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    for (Window w = focus; w && w != DefaultRootWindow(d);) {
        if (isOfPid(d, w, pid))
            return isViewable(d, w) ? w : 0;
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        w = parent;
    }
    return 0;
}

namespace {

// A key by its keysym name, and whether the shift key must be held for it (a capital letter, or a
// sign on a key's upper level).
struct Stroke {
    KeyCode code;
    bool shifted;
};

// Uses this connection's keymap; shifted when the key's plain symbol is another one, as for "A" on
// the key whose plain symbol is a. Throws for an unknown name or a symbol no key bears.
Stroke strokeFor(Display* d, const std::string& keysym)
{
    const KeySym sym = XStringToKeysym(keysym.c_str());
    if (sym == NoSymbol)
        throw std::runtime_error("no keysym " + keysym);
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (!code)
        throw std::runtime_error("no key for " + keysym);
    return {code, XkbKeycodeToKeysym(d, code, 0, 0) != sym};
}

// Shift is held around the key only for a symbol on the upper level, and released after it.
void strike(Display* d, const Stroke& stroke, KeyCode shift)
{
    if (stroke.shifted)
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, stroke.code, True, CurrentTime);
    XTestFakeKeyEvent(d, stroke.code, False, CurrentTime);
    if (stroke.shifted)
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
}

}  // namespace

void XDisplay::key(const std::string& keysym)
{
    Display* d = dpy(display_);
    strike(d, strokeFor(d, keysym), XKeysymToKeycode(d, XK_Shift_L));
    sync();
    // A person's keys come some milliseconds apart; a burst in one X request would be no test of
    // what the program sees when a cashier types.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

// Each character is taken as a keysym name, which holds for letters and digits: "2468" strikes 2,
// 4, 6 and 8, each 15 ms apart.
void XDisplay::type(const std::string& text)
{
    for (char c : text)
        key(std::string(1, c));
}

// Key i is struck at start plus i times pace, not pace after the one before, so time taken by
// striking does not add up: at 50 ms three keys go at 0, 50 and 100 ms. XFlush sends each without
// waiting for the server.
void XDisplay::typeAt(const std::vector<std::string>& keys, std::chrono::milliseconds pace)
{
    Display* d = dpy(display_);
    // Everything is looked up before the first key, so that nothing but the keys takes time.
    std::vector<Stroke> strokes;
    for (const auto& name : keys)
        strokes.push_back(strokeFor(d, name));
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < strokes.size(); ++i) {
        std::this_thread::sleep_until(start + pace * static_cast<int>(i));
        strike(d, strokes[i], shift);
        XFlush(d);
    }
    sync();
}

// Screen -1 is the pointer's current screen; the 30 ms pause lets the move be seen before the
// press.
void XDisplay::click(int x, int y, unsigned button)
{
    Display* d = dpy(display_);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    sync();
}

// Leaves no window holding the keys until something takes the focus again.
void XDisplay::focusNothing()
{
    Display* d = dpy(display_);
    XSetInputFocus(d, None, RevertToNone, CurrentTime);
    sync();
}

// A 320 by 200 white window at the top-left corner; USPosition tells a manager the position was
// chosen. Throws when it is not viewable within 20 seconds.
XWindowId XDisplay::showOwnWindow(const std::string& title)
{
    Display* d = dpy(display_);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 200, 0, BlackPixel(d, DefaultScreen(d)),
                                         WhitePixel(d, DefaultScreen(d)));
    // At the screen's corner, where the window manager leaves it: clear of the program's boxes,
    // which stand at the middle.
    XSizeHints where{};
    where.flags = USPosition;
    Xutf8SetWMProperties(d, w, title.c_str(), title.c_str(), nullptr, 0, &where, nullptr, nullptr);
    XMapWindow(d, w);
    sync();
    // A window manager maps it in a frame of its own, some time after it was asked to.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!isViewable(d, w)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("a window of the test's own was not shown");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return w;
}

void XDisplay::closeOwnWindow(XWindowId id)
{
    XDestroyWindow(dpy(display_), id);
    sync();
}

void XDisplay::focusWindow(XWindowId id)
{
    // RevertToParent: when the window goes, the focus falls to its parent.
    XSetInputFocus(dpy(display_), id, RevertToParent, CurrentTime);
    sync();
}

// Presses in order, releases in reverse, each event synced and followed by `between`: Control_L,
// Alt_L, Delete give presses of Control_L, Alt_L, Delete and releases of Delete, Alt_L, Control_L.
// Shift is never added, whatever the symbols.
void XDisplay::chord(const std::vector<std::string>& keysyms, std::chrono::milliseconds between)
{
    Display* d = dpy(display_);
    std::vector<Stroke> strokes;
    for (const auto& name : keysyms)
        strokes.push_back(strokeFor(d, name));
    auto fake = [&](const Stroke& stroke, bool press) {
        XTestFakeKeyEvent(d, stroke.code, press, CurrentTime);
        sync();
        std::this_thread::sleep_for(between);
    };
    for (const Stroke& stroke : strokes)
        fake(stroke, true);
    for (auto it = strokes.rbegin(); it != strokes.rend(); ++it)
        fake(*it, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

// The key stays down until release is called with the same name; shift is never added.
void XDisplay::press(const std::string& keysym)
{
    Display* d = dpy(display_);
    XTestFakeKeyEvent(d, strokeFor(d, keysym).code, True, CurrentTime);
    sync();
}

void XDisplay::release(const std::string& keysym)
{
    Display* d = dpy(display_);
    XTestFakeKeyEvent(d, strokeFor(d, keysym).code, False, CurrentTime);
    sync();
}

// While the key is down the server repeats it when auto-repeat is on, as setAutoRepeat sets it.
void XDisplay::hold(const std::string& keysym, std::chrono::milliseconds duration)
{
    press(keysym);
    std::this_thread::sleep_for(duration);
    release(keysym);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

// Strikes the key that bore the symbol on the keyboard read at start, shift included, whatever
// layout setLayout has put in since. Throws for a symbol that keyboard did not bear.
void XDisplay::physicalKey(const std::string& usKeysym)
{
    const KeySym sym = XStringToKeysym(usKeysym.c_str());
    auto find = [this](KeySym wanted) {
        for (const auto& k : usKeys_)
            if (k.first == wanted)
                return k.second;
        throw std::runtime_error("no key on the US keyboard for " + std::string(XKeysymToString(wanted)));
    };
    const UsKey key = find(sym);
    Display* d = dpy(display_);
    strike(d, {key.code, key.shifted}, find(XK_Shift_L).code);
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void XDisplay::physicalType(const std::string& usText)
{
    for (char c : usText)
        physicalKey(std::string(1, c));
}

// Grabs on the root for this connection; throws when another client already holds a grab.
void XDisplay::grabKeyboard()
{
    Display* d = dpy(display_);
    if (XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
        throw std::runtime_error("the keyboard could not be grabbed");
    sync();
}

void XDisplay::ungrabKeyboard()
{
    XUngrabKeyboard(dpy(display_), CurrentTime);
    sync();
}

// A grab succeeds only when no other client holds one; it is let go at once.
bool XDisplay::keyboardFree()
{
    Display* d = dpy(display_);
    const bool free =
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (free)
        XUngrabKeyboard(d, CurrentTime);
    sync();
    return free;
}

// A manager answers _NET_REQUEST_FRAME_EXTENTS by setting _NET_FRAME_EXTENTS on the window asked
// about; one that handles its events in order has by then handled those sent before. Polls every
// millisecond up to 20 seconds; false without a manager or with no answer.
bool XDisplay::windowManagerCaughtUp()
{
    if (!hasWindowManager())
        return false;
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    // A window never mapped, new at each call: the extents on it are the answer to this request.
    const Window asking = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = asking;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    sync();
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        answered = XGetWindowProperty(d, asking, extents, 0, 4, False, AnyPropertyType, &type, &format, &count, &after,
                                      &data) == Success &&
            type != None;
        if (data)
            XFree(data);
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XDestroyWindow(d, asking);
    sync();
    return answered;
}

// Throws unless setxkbmap exits with status 0.
void XDisplay::setLayout(const std::vector<std::string>& setxkbmapArguments)
{
    Launch setxkbmap;
    setxkbmap.argv = {"setxkbmap", "-display", name_};
    setxkbmap.argv.insert(setxkbmap.argv.end(), setxkbmapArguments.begin(), setxkbmapArguments.end());
    const pid_t pid = launch(setxkbmap);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("setxkbmap failed (is x11-xkb-utils installed?)");
    // This connection's symbols of the keys were read once, under the layout before.
    open();
}

// XkbSetAutoRepeatRate takes the delay before the first repeat and the interval between repeats,
// both in milliseconds.
void XDisplay::setAutoRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval)
{
    Display* d = dpy(display_);
    XAutoRepeatOn(d);
    XkbSetAutoRepeatRate(d, XkbUseCoreKbd, static_cast<unsigned>(delay.count()),
                         static_cast<unsigned>(interval.count()));
    sync();
}

// Button 1 twice, 30 ms apart, after the pointer has moved and rested 30 ms.
void XDisplay::doubleClick(int x, int y)
{
    Display* d = dpy(display_);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// The colour as 0xRRGGBB from the low 24 bits; 0 when the server gave no image, the same value as
// black.
unsigned long XDisplay::pixel(int x, int y)
{
    Display* d = dpy(display_);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
}

// Row by row: for 3 by 2 at (10, 20), the pixel at (12, 21) is at index 1 times 3 plus 2, 5. Empty
// for an empty area or one not wholly on the screen.
std::vector<unsigned long> XDisplay::pixels(int x, int y, int width, int height)
{
    Display* d = dpy(display_);
    std::vector<unsigned long> colours;
    // Beyond the screen the server answers with an error, which would end the test program.
    const int screen = DefaultScreen(d);
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > DisplayWidth(d, screen) ||
        y + height > DisplayHeight(d, screen))
        return colours;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return colours;
    colours.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            colours.push_back(XGetPixel(image, col, row) & 0xFFFFFF);
    XDestroyImage(image);
    return colours;
}

// Runs ImageMagick's import on the root window of this display; true when the command exits with
// 0.
bool XDisplay::screenshot(const std::string& path) const
{
    const std::string command = "DISPLAY=" + name_ + " import -window root '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Shared by the watch thread and the FocusWatch that owns it: stop is read each loop, strays only
// under the mutex.
struct FocusWatch::State {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> strays;
    std::thread thread;
};

namespace {

// Whether the window carries the process number.
bool carriesPid(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom, pid_t pid)
{
    xcb_get_property_reply_t* value =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const bool carries = value && xcb_get_property_value_length(value) == 4 &&
        *static_cast<uint32_t*>(xcb_get_property_value(value)) == static_cast<uint32_t>(pid);
    std::free(value);
    return carries;
}

// Whether the window, or one it lies in, carries the process number.
bool ofProcess(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom, pid_t pid)
{
    for (int depth = 0; depth < 32 && window != XCB_NONE; ++depth) {
        if (carriesPid(c, window, pidAtom, pid))
            return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        const xcb_window_t parent = tree && tree->parent != tree->root ? tree->parent : XCB_NONE;
        std::free(tree);
        window = parent;
    }
    return false;
}

// Text for a stray, as "window 0x2600005" with the first 64 units of its WM_NAME in quotes when it
// has one.
std::string where(xcb_connection_t* c, xcb_window_t focus)
{
    if (focus == XCB_NONE)
        return "nothing";
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return "the pointer's root";
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, focus, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::string text = name ? std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                          static_cast<size_t>(xcb_get_property_value_length(name)))
                            : std::string();
    std::free(name);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", focus);
    return "window " + std::string(id) + (text.empty() ? "" : " \"" + text + "\"");
}

}  // namespace

// The thread gets copies of the display name and process number and the State pointer, and opens a
// connection of its own.
FocusWatch::FocusWatch(const XDisplay& x, pid_t pid, bool everyFall) : state_(new State)
{
    const std::string display = x.name();
    State* state = state_;
    state->thread = std::thread([state, display, pid, everyFall] {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->strays.push_back("no connection to watch the focus on");
            return;
        }
        const char pidName[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof pidName - 1, pidName), nullptr);
        const xcb_atom_t pidAtom = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(atom);
        // Each window is asked about once; the answer is kept even after the window has gone.
        std::map<xcb_window_t, bool> ours;  // windows known, whether of the process
        // Identifiers outside the mask are the same for all of one client's resources, which the
        // loop uses to tell the process's windows.
        const uint32_t idMask = xcb_get_setup(c)->resource_id_mask;
        uint32_t programClient = 0;  // the range of the process's identifiers, once known
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_window_t strayOn = XCB_NONE;
        bool straying = false;
        auto since = std::chrono::steady_clock::now();
        // Records a stretch when it ends: when the focus comes back to the process or moves to
        // another stray window. On root from 100 to 130 ms, then back, the stray reads "30 ms on
        // window ..." with the root's identifier.
        auto settle = [&](xcb_window_t focus, bool stray) {
            const auto now = std::chrono::steady_clock::now();
            if (straying && (!stray || focus != strayOn)) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
                std::lock_guard<std::mutex> lock(state->mutex);
                state->strays.push_back(std::to_string(ms) + " ms on " + where(c, strayOn));
            }
            if (stray && (!straying || focus != strayOn))
                since = now;
            straying = stray;
            strayOn = focus;
        };
        // Each fall of the focus to the root, the pointer's root or nothing is told on the root, and
        // each move to the window manager's check window on that window, however short.
        xcb_window_t managerCheck = XCB_NONE;
        // Polling once a millisecond misses shorter falls; focus events on the root and the check
        // window tell each one.
        if (everyFall) {
            const uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &focusChanges);
            const char checkName[] = "_NET_SUPPORTING_WM_CHECK";
            xcb_intern_atom_reply_t* check =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof checkName - 1, checkName), nullptr);
            xcb_get_property_reply_t* value = check
                ? xcb_get_property_reply(c, xcb_get_property(c, 0, root, check->atom, XCB_ATOM_WINDOW, 0, 1), nullptr)
                : nullptr;
            if (value && xcb_get_property_value_length(value) == 4)
                managerCheck = *static_cast<xcb_window_t*>(xcb_get_property_value(value));
            std::free(value);
            std::free(check);
            if (managerCheck != XCB_NONE)
                xcb_change_window_attributes(c, managerCheck, XCB_CW_EVENT_MASK, &focusChanges);
            xcb_flush(c);
        }
        while (!state->stop) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                const auto* in = reinterpret_cast<const xcb_focus_in_event_t*>(event);
                // A move to a window inside the one told of is not a fall to it.
                if ((event->response_type & 0x7f) == XCB_FOCUS_IN && in->mode == XCB_NOTIFY_MODE_NORMAL &&
                    in->detail != XCB_NOTIFY_DETAIL_VIRTUAL && in->detail != XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL) {
                    const std::string where = in->event == managerCheck ? "the window manager's check window"
                        : in->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT  ? "the pointer's root"
                        : in->detail == XCB_NOTIFY_DETAIL_NONE          ? "nothing"
                                                                        : "the root";
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->strays.push_back("a moment on " + where + " (told by the server)");
                }
                std::free(event);
            }
            // The focus as it stands, polled each loop; None and PointerRoot are not windows and
            // always count as stray.
            xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
            const xcb_window_t focus = reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
            std::free(reply);
            bool mine = false;
            if (focus > XCB_INPUT_FOCUS_POINTER_ROOT) {
                auto known = ours.find(focus);
                if (known == ours.end())
                    known = ours.emplace(focus, ofProcess(c, focus, pidAtom, pid)).first;
                mine = known->second;
                // A window of the process that is already gone when asked about (a box destroyed as
                // it closes) is still told by its identifier: the server gives each client a range.
                if (mine && !programClient)
                    programClient = focus & ~idMask;
                else if (!mine && programClient && (focus & ~idMask) == programClient)
                    mine = known->second = true;
            }
            settle(focus, !mine);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A stretch still open when stopped is recorded up to now.
        settle(XCB_NONE, false);
        xcb_disconnect(c);
    });
}

// finish joins the thread before the state it uses is deleted.
FocusWatch::~FocusWatch()
{
    finish();
    delete state_;
}

// The thread is joined once; later calls return the same full list, each a copy.
std::vector<std::string> FocusWatch::finish()
{
    state_->stop = true;
    if (state_->thread.joinable())
        state_->thread.join();
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->strays;
}
