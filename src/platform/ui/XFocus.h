#pragma once
// The X input focus and the owners of the program's windows on an X display, as the program itself
// hands them on. Internal to the platform; nothing happens on another platform.

#include <functional>

class QWidget;

namespace plat::detail {

// The X input focus, handed on by the program from a window about to be hidden. When a window that
// holds the focus unmaps, the X server gives the focus back where its giver said (under a window
// manager, the pointer's root window), and the manager then runs its own fallback: a window of its
// own first, the next window of the program later. Keys typed in between reach nobody, and the
// program can only route the keys the X server gives it. So, just before the window unmaps, when
// the focus is on one of the program's windows or on none (a manager may be about to give it to
// the closing window), it goes straight to the window that takes the keys next (or, when no window
// of the program is left to take them, to a window of the program's own that only keeps the keys
// until the next window shows); and once more straight after the unmap, since the manager may still
// apply an earlier activation of the closing window. While the focus is on another program of the
// desktop, nothing is touched. A window the manager has not mapped yet is waited for (200 ms at
// most) before it goes: withdrawn earlier, the manager would still map it and give it the focus.
class FocusHandOver {
public:
    FocusHandOver(QWidget* leaving, QWidget* next);
    FocusHandOver(const FocusHandOver&) = delete;
    FocusHandOver& operator=(const FocusHandOver&) = delete;
    // Called once the leaving window has been hidden.
    void unmapped();

private:
    unsigned int target_ = 0;  // the X window given the focus, 0 when none was
};

// Whether the X server has its input focus on the window (or inside it) now; always false off X.
bool holdsXFocus(QWidget* window);

// Shows the window (through `show`), naming the window it was opened over (`owner`) as its owner
// (WM_TRANSIENT_FOR) before a window manager takes it in, so that the manager keeps the two
// together from the start: above its owner, minimised and restored with it. Without an owner
// (nullptr), or off X, it only shows it.
void showOwned(QWidget* window, QWidget* owner, const std::function<void()>& show);

// Whether the program holds the X server now (while it shows a window with its owner): a question
// to the window manager would go unanswered until it lets go.
bool holdingTheServer();

// Takes the X input focus back when it falls off the program's windows to nowhere (the pointer's
// root, the root, nothing, the window manager's own windows) while one of them holds the keys, and
// keeps the toolkit from asking a window manager to activate a window the program hid before its
// map came back. Once, on an X display; nothing elsewhere.
void installFocusKeeping();

// The window the program gives the keys to now (a dialog shown, the window a closing one hands
// them back to): where the X input focus is taken back to when it falls off the program.
void keysGoTo(QWidget* window);

}  // namespace plat::detail
