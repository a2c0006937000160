#pragma once
// Keys typed ahead on an X display: each key goes, in its order, to the window that is to hold
// the keys, also while that window is still being shown or the one before it is closing.

class QWidget;

namespace plat::detail {

// Takes the keys of the program's windows in hand; on an X display only, and once.
void installKeyRouting();

// The window that holds the keys now: the innermost dialog shown, from the moment it is asked to
// show, otherwise the window the keys were last given to (defined with the forms).
QWidget* keyHolder();

}  // namespace plat::detail
