#pragma once
// Test hooks of the UI platform: answer and record message boxes, act inside modal forms, send
// real key events, wait for conditions. Never used by the program itself.

#include <functional>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/WebBrowser.h"

namespace plat::testing {

enum class BoxKind { Information, Confirmation, Plain, Exception, Warning, Error };

struct Box {
    BoxKind kind;
    String text;
    TMsgDlgButtons buttons;
    TMsgDlgBtn defaultButton;
};

// While a handler is set, message boxes are not shown: each is recorded and the handler's
// return value is the box's result. Reset with nullptr.
using BoxHandler = std::function<int(const Box&)>;
void setBoxHandler(BoxHandler handler);
// Answers every box with its default button (OK for one-button boxes).
int answerDefault(const Box& box);
std::vector<Box> boxes();
void clearBoxes();

// How a box would look on screen, built by the same code that shows it: its buttons (result and
// text, in the toolkit's order of roles), its font size in pixels and the text it shows (the
// characters its label draws, markup rendered if the label takes the text as markup).
struct BoxButton {
    int result;
    String text;
};
struct BoxLook {
    std::vector<BoxButton> buttons;
    int defaultResult = 0;
    int fontPixelSize = 0;
    String title;
    String text;
};
BoxLook lookOfBox(const Box& box);
// A box as it stands on the screen: the lines of its text, each as it ends (a line that ends in a
// line break keeps it), its window area, and the widest it may grow to keep a code whole on this
// screen at its font; the label that draws the text and the area its text takes laid out as the
// label draws it, both in the box's own pixels, and the width each line takes of the width the label
// lays its text out at. The box is shown without a modal loop, measured and closed.
struct BoxArea {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom just outside
};
struct ShownBox {
    std::vector<String> lines;
    int left = 0, top = 0, width = 0, height = 0;
    int widthLimit = 0;
    BoxArea label;
    BoxArea text;
    std::vector<double> lineWidths;
    int lineWidth = 0;
};
ShownBox shownBox(const Box& box);
std::vector<String> linesOfShownBox(const Box& box);

// Called inside the modal loop right after a form is shown modally.
using ModalHandler = std::function<void(TForm*)>;
void setModalHandler(ModalHandler handler);
// A modal form still open after this many milliseconds is closed with mrCancel and counted.
void setModalWatchdog(int ms);
int watchdogFirings();

// Real key events through the application's event path, to the focused widget of the active
// window (or the form given).
void pressKey(uint16_t key, char16_t keyChar = 0, TShiftState shift = 0, TForm* form = nullptr);
void releaseKey(uint16_t key, char16_t keyChar = 0, TShiftState shift = 0, TForm* form = nullptr);
void typeText(const String& text, TForm* form = nullptr);
void clickControl(TControl* control);
// Real mouse events at the centre of the control, delivered to whatever lies there on screen: a
// control that does not catch clicks lets them through to the one beneath.
void mouseClick(TControl* control);
void mouseDoubleClick(TControl* control);
// The mouse's back (button 8) or forward (9) button clicked at the centre of the control.
void mouseSideButton(TControl* control, bool back);
// A real double-click on a cell of a grid (which selects its row first, as a mouse does).
void mouseDoubleClickCell(TStringGrid* grid, int col, int row);
void requestClose(TForm* form);

// Processes events until cond holds or timeoutMs passes; returns cond's last value.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
void processEvents();
// Paints the form and everything in it now, as a screen update would (benchmarks).
void paintNow(TForm* form);

void overrideScreenSize(int width, int height);
// The screen's own pixel ratio (1 unless the desktop is scaled, as by QT_SCALE_FACTOR).
double screenPixelRatio();

// The window manager's frame estimates this process asked for under X11, from the start: the
// requests sent, those answered in time, and those left unanswered (each a wait of the whole
// bound).
struct FrameEstimates {
    int asked = 0;
    int answered = 0;
    int unanswered = 0;
};
FrameEstimates frameEstimates();

// The embedded browser. A test program that only checks that a page window opens keeps the
// engine unloaded: Navigate then records the address and loads nothing.
void setBrowserEngineAllowed(bool allowed);
struct BrowserState {
    bool hasView = false;   // the engine made the browser's view
    int finishedLoads = 0;  // loads finished since the view was made
    bool lastLoadSucceeded = false;
    String currentURL;  // the address the view shows, encoded
    double zoom = 1;    // how many times its own size the page is drawn
    String boxText;     // the text of the page's own box (alert, confirm, prompt) on screen; "" none
    int entriesBack = 0, entriesForward = 0;  // the page's history behind and ahead of what it shows
};
BrowserState browserState(TWebBrowser* browser);
// The text of the page the browser shows ("" when there is none or the time runs out).
String browserPageText(TWebBrowser* browser, int timeoutMs = 10000);
// The engine's own Back or Forward action on the page shown.
void browserGoInHistory(TWebBrowser* browser, bool back);

// The colour (0xAARRGGBB) of a pixel of the control as it renders now, at pixel (x, y) of the
// control's own area.
uint32_t pixelAt(TControl* control, int x, int y);

// The text an edit shows now, measured by the edit's own style: the text, whether part of it is out
// of sight (the edit scrolls it), and its font size on screen.
ShownText shownEditText(TEdit* edit);

// What a cell of the grid showed when it was last painted: its text as drawn, whether it was cut,
// and its font size on screen; nothing for a cell not painted with a text.
ShownText shownCell(TStringGrid* grid, int col, int row);

}  // namespace plat::testing
