#pragma once
// The frame a window manager puts around a window, known also before the window is first shown.
// Internal to the platform.

#include <QMargins>

class QWidget;

namespace plat::detail {

// The frame of a top-level widget, left, top, right and bottom: the frame it has once framed;
// before that (also while the manager has yet to frame a window just shown), the window manager's
// estimate of the frame it will give it (asked for under X11 from a manager that offers estimates,
// once per window and showing); none without a window manager, and none from a manager that once
// left a request unanswered.
QMargins frameMarginsOf(QWidget* window);

// What this process asked the window manager for so far (the platform's tests read it): the
// requests sent, those answered in time and those that ran out the bound unanswered.
struct FrameEstimateCounts {
    int asked = 0;
    int answered = 0;
    int unanswered = 0;
};
FrameEstimateCounts frameEstimateCounts();

}  // namespace plat::detail
