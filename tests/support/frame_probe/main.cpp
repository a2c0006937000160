// Places a dialog window by its outer rectangle over a maximised window on the X display named by
// DISPLAY, the way the counter's dialogs are placed, and reports where the window manager really
// put it, read from the X server itself. Three showings of the same window, of three heights, then
// one of another window.
//
//   frame_probe [--window-manager | --silent-window-manager]
//
// With --window-manager it waits for a manager to come up and for it to frame each showing; with
// --silent-window-manager for a manager to come up that frames nothing. For each showing it prints
//   "showing N DX DY DW DH"  the frame's position and size less the asked position and the outer
//                            size the window was placed by (all 0 when the window sits where it
//                            was placed),
//   "estimates N asked A answered B unanswered C"  the frame estimates the platform asked the
//                            manager for while placing and showing it,
//   "took N MS"              the milliseconds from its placement to its showing (for a person
//                            timing it; no test reads it),
// or "failed: why".
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/Forms.h"
#include "platform/ui/Testing.h"

namespace {

xcb_connection_t* connection = nullptr;

xcb_atom_t atomNamed(const char* name) {
  auto* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The window manager's frame of a window, left, right, top, bottom; false while it has none.
bool frameExtents(xcb_window_t window, uint32_t extents[4]) {
  auto* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, atomNamed("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  const bool found = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
  if (found) std::memcpy(extents, xcb_get_property_value(reply), 16);
  std::free(reply);
  return found;
}

// Whether the window manager has taken the window into a frame of its own.
bool reparented(xcb_window_t window) {
  auto* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  const bool framed = reply && reply->parent != reply->root;
  std::free(reply);
  return framed;
}

bool managerRunning() {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  auto* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atomNamed("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  const bool running = reply && xcb_get_property_value_length(reply) == 4;
  std::free(reply);
  return running;
}

// The window area's place on the screen and its size, as the X server has them.
bool windowArea(xcb_window_t window, int& x, int& y, int& width, int& height) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  auto* place =
      xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
  auto* size = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  const bool known = place && size;
  if (known) x = place->dst_x, y = place->dst_y, width = size->width, height = size->height;
  std::free(place);
  std::free(size);
  return known;
}

}  // namespace

int main(int argc, char** argv) {
  const bool framing = argc > 1 && std::strcmp(argv[1], "--window-manager") == 0;
  const bool silent = argc > 1 && std::strcmp(argv[1], "--silent-window-manager") == 0;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static TApplication app;
  app.Initialize();
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  connection = x11 ? x11->connection() : nullptr;
  if (!connection) {
    std::printf("failed: no X display\n");
    return 1;
  }
  if ((framing || silent) && !plat::testing::waitUntil(managerRunning, 10000)) {
    std::printf("failed: no window manager came up\n");
    return 1;
  }
  TForm sales;
  sales.Maximize();
  sales.Show();
  plat::testing::waitUntil([&] { return sales.widget()->windowHandle()->isExposed(); }, 5000);
  TForm dialog, another;
  dialog.SetBorderIcons(TBorderIcons::SystemMenuOnly);
  another.SetBorderIcons(TBorderIcons::SystemMenuOnly);
  for (int showing = 1; showing <= 4; ++showing) {
    TForm& shown = showing <= 3 ? dialog : another;
    const plat::testing::FrameEstimates before = plat::testing::frameEstimates();
    const auto start = std::chrono::steady_clock::now();
    shown.SetClientSize(400, 280 + 20 * showing);
    const int outerWidth = shown.FormWidth(), outerHeight = shown.FormHeight();
    const int left = sales.FormLeft() + (sales.FormWidth() - outerWidth) / 2;
    const int top = sales.FormTop() + (sales.FormHeight() - outerHeight) / 2;
    shown.SetPosition(left, top);
    shown.Show();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const plat::testing::FrameEstimates after = plat::testing::frameEstimates();
    const auto window = static_cast<xcb_window_t>(shown.widget()->winId());
    uint32_t frame[4] = {0, 0, 0, 0};
    int x = 0, y = 0, width = 0, height = 0;
    // Shown, framed by the manager where there is one that frames, and placed.
    const bool placed = plat::testing::waitUntil(
        [&] {
          return shown.widget()->windowHandle()->isExposed() &&
                 (!framing || (reparented(window) && frameExtents(window, frame))) &&
                 windowArea(window, x, y, width, height);
        },
        5000);
    if (!placed) {
      std::printf("failed: showing %d was never placed\n", showing);
      return 1;
    }
    const int frameX = x - static_cast<int>(frame[0]), frameY = y - static_cast<int>(frame[2]);
    const int frameWidth = width + static_cast<int>(frame[0] + frame[1]);
    const int frameHeight = height + static_cast<int>(frame[2] + frame[3]);
    std::printf("showing %d %d %d %d %d\n", showing, frameX - left, frameY - top, frameWidth - outerWidth,
                frameHeight - outerHeight);
    std::printf("estimates %d asked %d answered %d unanswered %d\n", showing, after.asked - before.asked,
                after.answered - before.answered, after.unanswered - before.unanswered);
    std::printf("took %d %lld\n", showing, static_cast<long long>(took.count()));
    std::fflush(stdout);
    shown.Hide();
    plat::testing::processEvents();
  }
  return 0;
}
