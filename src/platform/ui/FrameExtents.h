#pragma once
// The frame a window manager puts around a window, known also before the window is first shown.
// Internal to the platform.

#include <QMargins>

class QWidget;

namespace plat::detail {

// The frame of a top-level widget, left, top, right and bottom: the frame it has once framed;
// before that, the window manager's estimate of the frame it will give it (asked for under X11
// from a manager that offers estimates); none without a window manager.
QMargins frameMarginsOf(QWidget* window);

}  // namespace plat::detail
