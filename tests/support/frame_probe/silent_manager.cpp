// A window manager that offers frame estimates and never gives one, on the X display named by
// DISPLAY: it takes the manager selection of its screen, names its check window on the root and
// lists _NET_REQUEST_FRAME_EXTENTS among what it supports, and then does nothing at all (it frames,
// redirects and answers nothing) until it is ended.
//
//   silent_window_manager    prints "ready" once it announces itself.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_connection_t* connection = nullptr;

xcb_atom_t atomNamed(const std::string& name) {
  auto* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

}  // namespace

int main() {
  int screenNumber = 0;
  connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    std::printf("failed: no X display\n");
    return 1;
  }
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&roots);
  const xcb_window_t root = roots.data->root;

  const xcb_window_t check = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, check, root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t checkAtom = atomNamed("_NET_SUPPORTING_WM_CHECK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
  const char name[] = "silent";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check, atomNamed("_NET_WM_NAME"),
                      atomNamed("UTF8_STRING"), 8, sizeof name - 1, name);
  const xcb_atom_t supported[] = {atomNamed("_NET_SUPPORTED"), checkAtom, atomNamed("_NET_REQUEST_FRAME_EXTENTS"),
                                  atomNamed("_NET_FRAME_EXTENTS")};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, supported[0], XCB_ATOM_ATOM, 32, 4, supported);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
  xcb_set_selection_owner(connection, check, atomNamed("WM_S" + std::to_string(screenNumber)), XCB_CURRENT_TIME);
  xcb_flush(connection);
  std::printf("ready\n");
  std::fflush(stdout);
  // Whatever comes (it selected nothing, so only a selection request or clear would) goes unheeded.
  while (auto* event = xcb_wait_for_event(connection)) std::free(event);
  return 0;
}
