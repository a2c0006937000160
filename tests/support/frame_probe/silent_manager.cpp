// A window manager that offers frame estimates and never gives one, on the X display named by
// DISPLAY: it takes the manager selection of its screen, names its check window on the root and
// lists _NET_REQUEST_FRAME_EXTENTS among what it supports, and then does nothing at all (it frames,
// redirects and answers nothing) until it is ended. Like a manager that draws no frames, it writes
// on each window shown that the window's frame is none, and it watches that nobody else writes
// there: a window's _NET_FRAME_EXTENTS is the manager's own.
//
//   silent_window_manager    prints "ready" once it announces itself, then "extents written on
//                            0xWINDOW" each time a client writes or deletes a window's
//                            _NET_FRAME_EXTENTS.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check, atomNamed("_NET_WM_NAME"), atomNamed("UTF8_STRING"), 8,
                      sizeof name - 1, name);
  const xcb_atom_t supported[] = {atomNamed("_NET_SUPPORTED"), checkAtom, atomNamed("_NET_REQUEST_FRAME_EXTENTS"),
                                  atomNamed("_NET_FRAME_EXTENTS")};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, supported[0], XCB_ATOM_ATOM, 32, 4, supported);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
  xcb_set_selection_owner(connection, check, atomNamed("WM_S" + std::to_string(screenNumber)), XCB_CURRENT_TIME);
  const uint32_t newWindows = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &newWindows);
  xcb_flush(connection);
  std::printf("ready\n");
  std::fflush(stdout);
  const xcb_atom_t extents = atomNamed("_NET_FRAME_EXTENTS");
  std::map<xcb_window_t, int> ownWrites;
  while (auto* event = xcb_wait_for_event(connection)) {
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(connection, reinterpret_cast<xcb_create_notify_event_t*>(event)->window,
                                   XCB_CW_EVENT_MASK, &propertyChanges);
      xcb_flush(connection);
    } else if (type == XCB_MAP_NOTIFY) {
      const auto* shown = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (!shown->override_redirect) {
        const uint32_t none[4] = {0, 0, 0, 0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, shown->window, extents, XCB_ATOM_CARDINAL, 32, 4, none);
        xcb_flush(connection);
        ++ownWrites[shown->window];
      }
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
      if (change->atom == extents && change->state == XCB_PROPERTY_NEW_VALUE && ownWrites[change->window] > 0) {
        --ownWrites[change->window];
      } else if (change->atom == extents) {
        std::printf("extents written on 0x%x\n", change->window);
        std::fflush(stdout);
      }
    }
    std::free(event);
  }
  return 0;
}
