#pragma once
// A real X server for end-to-end runs of the program: Xvfb on a display number of its own
// choosing, with or without a window manager (openbox, or a stand-in slow in its fallback focus),
// and the X requests a person's keyboard and eyes would make: which window holds the input focus,
// which windows are shown and what their titles read, what the window manager was told of them,
// keys and clicks through the XTEST extension (so they take the path real keys take).

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using XWindowId = unsigned long;

// The window manager of a display: none (a kiosk), openbox or fluxbox (desktops), or a stand-in
// that gives the focus as openbox does but takes 50 ms over its fallback focus, as openbox on a busy
// machine, and may hold the activation of the window it gave the focus to until the focus leaves
// that window (tests/support/focus_manager).
enum class WindowManager { none, openbox, fluxbox, slowFallback, lateActivations };

struct XWindowInfo {
    XWindowId id = 0;
    std::string title;  // UTF-8
    bool dialogType = false;
    int x = 0, y = 0, width = 0, height = 0;  // client area, in screen coordinates
};

// A program started in a process group of its own: its arguments (the first found on PATH), the
// environment it gets on top of this one ("NAME=value"), its working folder (empty: this one),
// the file its output goes to (empty: none), a descriptor it keeps open, and the number of
// processors it may run on (0: all; otherwise the first ones of this process's, as `taskset` would
// limit a small counter PC's program).
struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::string folder;
    std::string output;
    int keepFd = -1;
    int processors = 0;
};
pid_t launch(const Launch& what);

class XDisplay;

// Where the X server has its input focus, watched from a thread of its own every millisecond while
// it lives: each time the focus was on no window of the process (on nothing, on the pointer's root,
// on a window of the window manager's), with how long that lasted.
class FocusWatch {
public:
    // With everyFall, also each fall to the root, the pointer's root, nothing or the window
    // manager's check window that the server tells of, however short, as "a moment on WHERE".
    FocusWatch(const XDisplay& x, pid_t pid, bool everyFall = false);
    ~FocusWatch();
    FocusWatch(const FocusWatch&) = delete;
    FocusWatch& operator=(const FocusWatch&) = delete;
    // Stops watching; each stray, as "N ms on WHERE".
    std::vector<std::string> finish();

private:
    struct State;
    State* state_;
};

class XDisplay {
public:
    XDisplay(int width, int height, WindowManager manager);
    XDisplay(int width, int height, bool windowManager)
        : XDisplay(width, height, windowManager ? WindowManager::openbox : WindowManager::none)
    {
    }
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":N", for the DISPLAY of the programs started on it.
    const std::string& name() const { return name_; }
    bool hasWindowManager() const { return wmPid_ > 0; }
    // What the window manager has written on its output so far.
    std::string managerSaid() const;

    // The shown (mapped and viewable) top-level windows of a process, found by their _NET_WM_PID.
    std::vector<XWindowInfo> windowsOf(pid_t pid);
    // The program window that holds the X input focus (a client window or one inside it), 0 when
    // the focus is nowhere or on a window of no client (the root, a frame of the window manager).
    XWindowId focusedClient(pid_t pid);
    XWindowInfo info(XWindowId id);
    // The window a window names as its owner (WM_TRANSIENT_FOR), 0 when it names none.
    XWindowId ownerOf(XWindowId id);
    // Whether the window manager keeps the window minimised (its WM_STATE is IconicState).
    bool minimised(XWindowId id);
    // Asks the window manager, as a task bar or a person's click on the minimise button does, to
    // minimise the window (an ICCCM WM_CHANGE_STATE message), or to show it again and activate it
    // (_NET_ACTIVE_WINDOW, from a pager).
    void askToMinimise(XWindowId id);
    void askToActivate(XWindowId id);

    // A key by its keysym name ("Return", "Escape", "F1", "Tab", "Down", "a", "1", "Q", "plus"),
    // pressed and released, with the shift key held where the key's symbol needs it.
    void key(const std::string& keysym);
    // Types digits and plain letters.
    void type(const std::string& text);
    // Keys held together: pressed in their order and released in the reverse order (a modifier
    // first: {"Alt_L", "Tab"}), each change `between` after the one before, as a hand makes them.
    void chord(const std::vector<std::string>& keysyms,
               std::chrono::milliseconds between = std::chrono::milliseconds(40));
    // One key pressed, or released, by itself (the key of the symbol, no shift key added).
    void press(const std::string& keysym);
    void release(const std::string& keysym);
    // A key held down for a while, as a person holds it: the X server repeats it meanwhile.
    void hold(const std::string& keysym, std::chrono::milliseconds duration);
    // The key that bears this symbol on the US keyboard the server starts with (its first or, with
    // the shift key held, its second symbol), pressed and released whatever layout is in force
    // now: the same physical key a person presses.
    void physicalKey(const std::string& usKeysym);
    void physicalType(const std::string& usText);
    // The keyboard taken by this connection, as a window manager takes it for a shortcut of its
    // own, and given back.
    void grabKeyboard();
    void ungrabKeyboard();
    // Whether no client holds the keyboard now: this connection grabs it and lets it go at once.
    bool keyboardFree();
    // Returns once the window manager has handled every event the server sent it so far (the keys
    // of its own shortcuts among them): it is asked for the frame extents of a window of this
    // connection's, and answers in its turn. False when it did not answer within 20 seconds or
    // when no window manager runs.
    bool windowManagerCaughtUp();
    // The keyboard's layout set as a person sets it on the desktop: setxkbmap with these arguments.
    void setLayout(const std::vector<std::string>& setxkbmapArguments);
    // How soon a held key starts to repeat, and how often it repeats then.
    void setAutoRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval);
    // Keys by their keysym names, each pressed and released, one every `pace` from the first on
    // whatever the program does meanwhile, as a barcode scanner or a quick hand sends them. A
    // capital letter or an upper sign is typed with Shift held, as a scanner types it.
    void typeAt(const std::vector<std::string>& keys, std::chrono::milliseconds pace);
    // A click, or a double click, with the first button at a point of the screen.
    void click(int x, int y, unsigned button = 1);
    void doubleClick(int x, int y);
    // Takes the X input focus away from every window, as another client may: keys typed then reach
    // no window until someone gives the focus to one.
    void focusNothing();
    // A window of this connection's own, as another program shows one beside the program's:
    // shown and viewable when this returns, and gone with the connection or when closed.
    XWindowId showOwnWindow(const std::string& title);
    void closeOwnWindow(XWindowId id);
    // Gives the X input focus to a window, as a window manager or another client may.
    void focusWindow(XWindowId id);

    // The colour (0xRRGGBB) the screen shows at a point.
    unsigned long pixel(int x, int y);
    // The colours (0xRRGGBB) the screen shows in a rectangle, row by row; empty when the
    // rectangle leaves the screen.
    std::vector<unsigned long> pixels(int x, int y, int width, int height);

    // The screen as a PNG file (for a person looking at a failure), through ImageMagick's import
    // when present; returns false when none was written.
    bool screenshot(const std::string& path) const;

private:
    void start(int width, int height, WindowManager manager);
    // Closes the connection and ends the window manager and the server, those that were started.
    void release();
    void sync();
    void open();
    struct UsKey {
        unsigned char code;
        bool shifted;
    };
    std::vector<std::pair<unsigned long, UsKey>> usKeys_;  // by keysym, from the start
    std::string name_;
    pid_t xvfbPid_ = -1;
    pid_t wmPid_ = -1;
    std::string managerHome_;  // the window manager's own folder: its output, fluxbox's home
    void* display_ = nullptr;  // Display*
};
