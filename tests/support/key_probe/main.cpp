// Two windows of the platform shown one after the other, and a dialog opened over the second of
// them straight away, on the X display named by DISPLAY: which window the keys typed after the
// dialog closes reach. The dialog closes on Esc or on a click on its one button, which fills it;
// the program runs until it is ended.
//
//   key_probe [--first-active]
//
// With --first-active the second window is shown only once the first has become active (the
// dialog is still opened over the second before the toolkit hears of it becoming active).
//
// prints "dialog closed" once the dialog's modal loop has returned, and "first KEY" or "second KEY"
// for each key pressed in one of the two windows (KEY: the character typed, or the key's
// virtual-key code in decimal).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/Forms.h"
#include "platform/ui/Testing.h"

namespace {

void logKeys(TForm& form, const char* name) {
  form.OnKeyDown = [name](TObject*, uint16_t& key, char16_t& keyChar, TShiftState) {
    if (keyChar >= 0x20 && keyChar < 0x7F)
      std::printf("%s %c\n", name, static_cast<char>(keyChar));
    else
      std::printf("%s %u\n", name, key);
    std::fflush(stdout);
  };
}

}  // namespace

int main(int argc, char** argv) {
  const bool firstActive = argc > 1 && std::strcmp(argv[1], "--first-active") == 0;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static TApplication app;
  app.Initialize();
  TForm first, second, dialog;
  first.SetCaption(u"first");
  second.SetCaption(u"second");
  dialog.SetCaption(u"dialog");
  first.SetClientSize(300, 200);
  first.SetPosition(20, 20);
  second.SetClientSize(300, 200);
  second.SetPosition(360, 20);
  dialog.SetClientSize(200, 120);
  dialog.SetPosition(410, 60);
  logKeys(first, "first");
  logKeys(second, "second");
  auto* close = new TButton(&dialog);
  close->SetBounds(0, 0, 200, 120);
  close->SetText(u"close");
  close->ModalResult = mrCancel;
  close->Cancel = true;
  // Shown before the event loop runs: the dialog is opened before the toolkit hears that any
  // window of the program became active (but the first, where asked).
  first.Show();
  if (firstActive) {
    bool activated = false;
    first.OnActivate = [&activated](TObject*) { activated = true; };
    if (!plat::testing::waitUntil([&activated] { return activated; }, 10000)) {
      std::printf("failed: the first window never became active\n");
      return 1;
    }
    first.OnActivate = nullptr;
  }
  second.Show();
  dialog.ShowModal();
  std::printf("dialog closed\n");
  std::fflush(stdout);
  app.Run();
  return 0;
}
