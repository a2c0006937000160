// Windows of the platform on the X display named by DISPLAY, shown in one of a few ways, and which
// window the keys typed afterwards reach. The program runs until it is ended.
//
//   key_probe [--first-active]        two windows, and a dialog opened over the second straight
//                                     away; the dialog closes on Esc or on a click on its one button
//   key_probe --three                 three plain windows; the third hides itself on Esc
//   key_probe --shown-and-hidden      one window, then a dialog shown and hidden at once, before the
//                                     X server's answer to its map comes back
//
// With --first-active the second window is shown only once the first has become active (the
// dialog is still opened over the second before the toolkit hears of it becoming active).
//
// prints "dialog closed" once the dialog's modal loop has returned, "hidden" once a window hid
// itself, "map came back" once the toolkit has had the shown and hidden dialog's map, "ready" once
// the windows are up, and "first KEY", "second KEY" or "third KEY" for each
// key pressed in one of the windows (KEY: the character typed, or the key's virtual-key code in
// decimal).

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/Forms.h"
#include "platform/ui/Testing.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void logKeys(TForm& form, const char* name) {
  form.OnKeyDown = [name](TObject*, uint16_t& key, char16_t& keyChar, TShiftState) {
    if (keyChar >= 0x20 && keyChar < 0x7F)
      std::printf("%s %c\n", name, static_cast<char>(keyChar));
    else
      std::printf("%s %u\n", name, key);
    std::fflush(stdout);
  };
}

void place(TForm& form, const char16_t* caption, int left, int top, int width, int height) {
  form.SetCaption(caption);
  form.SetClientSize(width, height);
  form.SetPosition(left, top);
}

bool waitActive(TForm& form) {
  bool activated = false;
  form.OnActivate = [&activated](TObject*) { activated = true; };
  const bool done = plat::testing::waitUntil([&activated] { return activated; }, 10000);
  form.OnActivate = nullptr;
  if (!done) say("failed: a window never became active");
  return done;
}

// Says "map came back" once the toolkit has handled the window's first map, in the next turn of
// the loop (filters run before the toolkit's own handling).
class MapCameBack : public QAbstractNativeEventFilter {
 public:
  explicit MapCameBack(xcb_window_t window) : window_(window) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (done_ || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY ||
        reinterpret_cast<const xcb_map_notify_event_t*>(event)->window != window_)
      return false;
    done_ = true;
    QTimer::singleShot(0, qApp, [] { say("map came back"); });
    return false;
  }

 private:
  xcb_window_t window_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static TApplication app;
  app.Initialize();
  TForm first, second, third, dialog;
  place(first, u"first", 20, 20, 300, 200);
  place(second, u"second", 360, 20, 300, 200);
  place(third, u"third", 20, 300, 300, 200);
  place(dialog, u"dialog", 410, 60, 200, 120);
  logKeys(first, "first");
  logKeys(second, "second");
  logKeys(third, "third");

  if (mode == "--three") {
    third.OnKeyDown = [&third](TObject*, uint16_t& key, char16_t&, TShiftState) {
      if (key == 27) {
        third.Hide();
        say("hidden");
      }
    };
    first.Show();
    second.Show();
    third.Show();
    if (!waitActive(third)) return 1;
    say("ready");
    app.Run();
    return 0;
  }

  if (mode == "--shown-and-hidden") {
    first.Show();
    if (!waitActive(first)) return 1;
    // Told once the toolkit has had the dialog's map (and done with it whatever it does).
    qApp->installNativeEventFilter(new MapCameBack(static_cast<xcb_window_t>(dialog.widget()->winId())));
    // Shown and hidden within one turn of the loop: the map's answer comes back only after.
    dialog.Show();
    dialog.Hide();
    say("hidden");
    app.Run();
    return 0;
  }

  auto* close = new TButton(&dialog);
  close->SetBounds(0, 0, 200, 120);
  close->SetText(u"close");
  close->ModalResult = mrCancel;
  close->Cancel = true;
  // Shown before the event loop runs: the dialog is opened before the toolkit hears that any
  // window of the program became active (but the first, where asked).
  first.Show();
  if (mode == "--first-active" && !waitActive(first)) return 1;
  second.Show();
  dialog.ShowModal();
  say("dialog closed");
  app.Run();
  return 0;
}
