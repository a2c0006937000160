// A window manager stand-in that gives the input focus as openbox does, but takes its time over its
// fallback, on the X display named by DISPLAY: a window manager on a busy machine.
//
//   focus_manager [--fallback-ms N] [--hold-activations]      (N: 50 by default)
//
// Like openbox it takes the manager selection of its screen, names its check window on the root
// window and lists _NET_ACTIVE_WINDOW among what it supports (so that programs ask it to activate
// their windows instead of taking the focus themselves); it maps each window asked for and gives it
// the focus at once, to go back to the pointer's root should the window unmap while it has it
// (RevertToPointerRoot, as openbox sets it); it carries out every configure request as asked, and
// activates a window when asked to. It draws no frames.
//
// When a window unmaps and the X server has sent the focus back to the pointer's root, it runs its
// fallback as openbox does: the focus goes to its own check window at once, and to the window that
// last had the focus and is still shown only N milliseconds later. While the fallback runs the
// manager is busy: an activation asked for meanwhile is carried out at its end, in its place.
// Keys typed while its check window holds the focus reach nobody. A window its program withdraws
// (ICCCM's synthetic UnmapNotify) it unmaps, also one it mapped only after the program had hidden it.
//
// With --hold-activations it carries out an activation of the window that has the focus already
// only once the focus leaves that window, at once then: a manager late with an activation, which
// gives the focus back to a window the program is handing the focus on from, as it closes it.
//
// It prints "ready" once it has announced itself, "taken in 0xID owner 0xOWNER" for each window it
// maps (the owner it names then, WM_TRANSIENT_FOR; 0x0 for none), and "activation of a window not
// shown: 0xID" for each activation asked for a window that is not shown (withdrawn, or not mapped).

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* connection = nullptr;
xcb_window_t root = XCB_NONE;
xcb_window_t check = XCB_NONE;

xcb_atom_t atomNamed(const std::string& name) {
  auto* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

xcb_atom_t wmState = XCB_ATOM_NONE;
xcb_atom_t activeWindow = XCB_ATOM_NONE;

// The windows it manages, the one that had the focus last first.
std::vector<xcb_window_t> focusOrder;

bool managed(xcb_window_t window) {
  return std::find(focusOrder.begin(), focusOrder.end(), window) != focusOrder.end();
}

void toFront(xcb_window_t window) {
  focusOrder.erase(std::remove(focusOrder.begin(), focusOrder.end(), window), focusOrder.end());
  focusOrder.insert(focusOrder.begin(), window);
}

bool viewable(xcb_window_t window) {
  auto* reply = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
  const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return shown;
}

xcb_window_t focusNow() {
  auto* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  const xcb_window_t focus = reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
  std::free(reply);
  return focus;
}

void focus(xcb_window_t window) {
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

void activate(xcb_window_t window) {
  if (!managed(window) || !viewable(window)) return;
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  focus(window);
  toFront(window);
}

void setWmState(xcb_window_t window, uint32_t state) {
  const uint32_t value[2] = {state, XCB_NONE};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, value);
}

// Activations held until the focus leaves their window (--hold-activations).
bool holdActivations = false;
std::vector<xcb_window_t> heldActivations;

// The fallback under way: when it ends, and the window asked to be activated meanwhile, if any.
bool fallingBack = false;
Clock::time_point fallbackEnds;
xcb_window_t askedMeanwhile = XCB_NONE;

void endFallback() {
  fallingBack = false;
  const xcb_window_t asked = askedMeanwhile;
  askedMeanwhile = XCB_NONE;
  if (asked != XCB_NONE && managed(asked) && viewable(asked)) {
    activate(asked);
    return;
  }
  for (xcb_window_t window : focusOrder)
    if (viewable(window)) {
      activate(window);
      return;
    }
}

void forget(xcb_window_t window) {
  if (!managed(window)) return;
  focusOrder.erase(std::remove(focusOrder.begin(), focusOrder.end(), window), focusOrder.end());
  xcb_delete_property(connection, window, wmState);
  const xcb_window_t focused = focusNow();
  // The X server sent the focus of the unmapped window back to the pointer's root.
  if (!fallingBack && (focused == XCB_INPUT_FOCUS_POINTER_ROOT || focused == XCB_NONE || focused == root)) {
    focus(check);
    fallingBack = true;
    fallbackEnds = Clock::now();
  }
  xcb_flush(connection);
}

}  // namespace

int main(int argc, char** argv) {
  int fallbackMs = 50;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fallback-ms") == 0 && i + 1 < argc) fallbackMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--hold-activations") == 0) holdActivations = true;
  }
  int screenNumber = 0;
  connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    std::printf("failed: no X display\n");
    return 1;
  }
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&roots);
  root = roots.data->root;
  wmState = atomNamed("WM_STATE");
  activeWindow = atomNamed("_NET_ACTIVE_WINDOW");

  check = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, check, root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(connection, check);
  const xcb_atom_t checkAtom = atomNamed("_NET_SUPPORTING_WM_CHECK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
  const char name[] = "focus_manager";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, check, atomNamed("_NET_WM_NAME"), atomNamed("UTF8_STRING"), 8,
                      sizeof name - 1, name);
  const xcb_atom_t supported[] = {atomNamed("_NET_SUPPORTED"), checkAtom, activeWindow};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, supported[0], XCB_ATOM_ATOM, 32, 3, supported);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
  xcb_set_selection_owner(connection, check, atomNamed("WM_S" + std::to_string(screenNumber)), XCB_CURRENT_TIME);
  const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  auto* refused = xcb_request_check(
      connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &redirect));
  if (refused) {
    std::printf("failed: another window manager runs\n");
    return 1;
  }
  xcb_flush(connection);
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    int waitMs = -1;
    if (fallingBack) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          fallbackEnds + std::chrono::milliseconds(fallbackMs) - Clock::now());
      if (left.count() <= 0) {
        endFallback();
        continue;
      }
      waitMs = static_cast<int>(left.count());
    }
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (!event) {
      if (xcb_connection_has_error(connection)) return 0;
      pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
      poll(&readable, 1, waitMs);
      continue;
    }
    switch (event->response_type & 0x7f) {
      case XCB_MAP_REQUEST: {
        const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
        // The owner the window names as it is taken in, as a manager reads it then.
        auto* owner = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        const xcb_window_t named = owner && xcb_get_property_value_length(owner) == 4
                                       ? *static_cast<xcb_window_t*>(xcb_get_property_value(owner))
                                       : static_cast<xcb_window_t>(XCB_NONE);
        std::free(owner);
        std::printf("taken in 0x%x owner 0x%x\n", window, named);
        std::fflush(stdout);
        const uint32_t focusChanges = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &focusChanges);
        setWmState(window, 1);  // NormalState
        xcb_map_window(connection, window);
        toFront(window);
        if (fallingBack)
          askedMeanwhile = window;
        else
          focus(window);
        xcb_flush(connection);
        break;
      }
      case XCB_CONFIGURE_REQUEST: {
        const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
        std::vector<uint32_t> values;
        const uint16_t mask = request->value_mask;
        if (mask & XCB_CONFIG_WINDOW_X) values.push_back(static_cast<uint32_t>(request->x));
        if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(static_cast<uint32_t>(request->y));
        if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(request->width);
        if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(request->height);
        if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values.push_back(request->border_width);
        if (mask & XCB_CONFIG_WINDOW_SIBLING) values.push_back(request->sibling);
        if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values.push_back(request->stack_mode);
        xcb_configure_window(connection, request->window, mask, values.data());
        xcb_flush(connection);
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == activeWindow) {
          if (!managed(message->window) || !viewable(message->window)) {
            std::printf("activation of a window not shown: 0x%x\n", message->window);
            std::fflush(stdout);
          }
          if (holdActivations && focusNow() == message->window) {
            if (std::find(heldActivations.begin(), heldActivations.end(), message->window) == heldActivations.end())
              heldActivations.push_back(message->window);
          } else if (fallingBack)
            askedMeanwhile = message->window;
          else
            activate(message->window);
        }
        break;
      }
      case XCB_UNMAP_NOTIFY: {  // the real one and the client's own (ICCCM's withdrawal)
        const xcb_window_t window = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
        if ((event->response_type & 0x80) && managed(window)) xcb_unmap_window(connection, window);
        forget(window);
        break;
      }
      case XCB_FOCUS_OUT: {
        const auto* out = reinterpret_cast<xcb_focus_out_event_t*>(event);
        const auto held = std::find(heldActivations.begin(), heldActivations.end(), out->event);
        if (held != heldActivations.end() && out->mode == XCB_NOTIFY_MODE_NORMAL &&
            out->detail != XCB_NOTIFY_DETAIL_INFERIOR && out->detail != XCB_NOTIFY_DETAIL_POINTER) {
          heldActivations.erase(held);
          activate(out->event);
        }
        break;
      }
      case XCB_DESTROY_NOTIFY:
        forget(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
        break;
      case XCB_FOCUS_IN: {
        const auto* in = reinterpret_cast<xcb_focus_in_event_t*>(event);
        if (managed(in->event) && in->detail != XCB_NOTIFY_DETAIL_POINTER) toFront(in->event);
        break;
      }
      default:
        break;
    }
    std::free(event);
  }
}
