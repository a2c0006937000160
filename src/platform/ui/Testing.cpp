/*
 * Drives the UI platform from tests by sending synthetic key and mouse events straight to widgets
 * with QApplication::sendEvent. Short nested event loops stand in for waiting, and widgets are
 * grabbed into images to check their rendering. Modal forms carry a per-form serial that both
 * modalShown and modalClosed bump, so a handler or watchdog queued for one showing acts only while
 * that same showing is still open. The settings stored here (modal handler, watchdog time, screen
 * override, browser-engine switch) are file-level globals that the platform reads back through the
 * detail hooks.
 */
#include "platform/ui/Testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTextLayout>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

#include "platform/ui/BrowserEngine.h"
#include "platform/ui/FrameExtents.h"
#include "platform/ui/TestingInternal.h"
#include "platform/ui/Widgets.h"

namespace {

// Empty until setModalHandler is called; modalShown copies it into each queued timer, so a later
// reset leaves timers already queued unchanged.
plat::testing::ModalHandler modalHandler;
int watchdogMs = 10000;
int watchdogCount = 0;
// Entries are never erased here; a queued callback compares the serial it captured with the
// current one.
std::map<TForm*, unsigned> modalSerial;
bool screenOverridden = false;
int screenW = 0, screenH = 0;

// Maps a virtual key, or when key is 0 its character, to a Qt key code, for example vkF1 + 2 to
// Qt::Key_F1 + 2, or key 0 with 'q' to Qt::Key_A + 16, which is Qt::Key_Q.
int toQtKey(uint16_t key, char16_t keyChar)
{
    static const std::pair<uint16_t, int> special[] = {
        {vkReturn, Qt::Key_Return}, {vkEscape, Qt::Key_Escape}, {vkTab, Qt::Key_Tab},     {vkBack, Qt::Key_Backspace},
        {vkDelete, Qt::Key_Delete}, {vkLeft, Qt::Key_Left},     {vkRight, Qt::Key_Right}, {vkUp, Qt::Key_Up},
        {vkDown, Qt::Key_Down},     {vkHome, Qt::Key_Home},     {vkEnd, Qt::Key_End},     {vkPrior, Qt::Key_PageUp},
        {vkNext, Qt::Key_PageDown}, {vkSpace, Qt::Key_Space},
    };
    for (auto [vk, q] : special)
        if (key == vk)
            return q;
    if (key >= vkF1 && key <= vkF12)
        return Qt::Key_F1 + (key - vkF1);
    if (key)
        return key;  // letters and digits share their codes
    if (keyChar >= u'a' && keyChar <= u'z')
        return Qt::Key_A + (keyChar - u'a');
    // Other ASCII characters map to themselves, so '!' gives 33; characters from 128 up give
    // Qt::Key_unknown, though sendKey still sends the character as the event's text.
    if (keyChar < 128)
        return keyChar;
    return Qt::Key_unknown;
}

// Keys go to the active window, as a keyboard's do. A window just shown (a modal dialog opened a
// moment ago) takes over from the window active before it only once the platform's activation
// event has been processed; with no window active at all the keys reach the form's focused control.
void awaitActive(TForm* form)
{
    QWidget* window = form->widget();
    // True only when some window is active and it is not this form's; with no active window there
    // is nothing to wait for.
    auto otherActive = [window] { return QApplication::activeWindow() && QApplication::activeWindow() != window; };
    if (!window->isVisible() || !otherActive())
        return;
    window->activateWindow();
    QElapsedTimer clock;
    clock.start();
    // Polls in 2 ms event-loop slices for up to one second; if activation never comes the key is
    // still sent, and sendKey then aims it at the form's own focus widget.
    while (otherActive() && clock.elapsed() < 1000) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void sendKey(QEvent::Type type, uint16_t key, char16_t keyChar, TShiftState shift, TForm* form)
{
    if (form)
        awaitActive(form);
    // Starts from the application's focus widget; if that lies outside the given form, the form's
    // focused control, or failing that the form itself, is used.
    QWidget* target = QApplication::focusWidget();
    if (form && (!target || target->window() != form->widget()))
        target = form->widget()->focusWidget() ? form->widget()->focusWidget() : form->widget();
    // Without a form and without focus the active window takes the key; with neither, the event is
    // dropped silently.
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    Qt::KeyboardModifiers mods;
    if (shift & ssShift)
        mods |= Qt::ShiftModifier;
    if (shift & ssCtrl)
        mods |= Qt::ControlModifier;
    if (shift & ssAlt)
        mods |= Qt::AltModifier;
    int qk = toQtKey(key, keyChar);
    // Qt moves focus backwards only on Qt::Key_Backtab, not on Tab with Shift held.
    if (key == vkTab && (shift & ssShift))
        qk = Qt::Key_Backtab;
    // Keys without a character still carry text for widgets that read it: Return as a carriage
    // return, Escape as character 27, Tab as a tab; all other such keys send empty text.
    QString text;
    if (keyChar)
        text = QString(QChar(keyChar));
    else if (key == vkReturn)
        text = QStringLiteral("\r");
    else if (key == vkEscape)
        text = QString(QChar(27));
    else if (key == vkTab)
        text = QStringLiteral("\t");
    QKeyEvent event(type, qk, mods, text);
    // Delivered synchronously, so the receiving widget has handled it when this returns.
    QApplication::sendEvent(target, &event);
}

}  // namespace

void plat::testing::setModalHandler(ModalHandler handler) { modalHandler = std::move(handler); }
void plat::testing::setModalWatchdog(int ms) { watchdogMs = ms; }
int plat::testing::watchdogFirings() { return watchdogCount; }

void plat::testing::detail::modalShown(TForm* form)
{
    // A fresh serial for this showing: the first show makes it 1 and the close makes it 2, so a
    // handler queued with 1 stays silent even if the form is shown again as 3.
    unsigned serial = ++modalSerial[form];
    if (modalHandler) {
        auto handler = modalHandler;
        // Timers bound to the form's widget end with the form, so a form destroyed in the
        // meantime (by the end of a test) is never touched.
        QTimer::singleShot(0, form->widget(), [handler, form, serial] {
            // Runs on a later pass of the modal loop, and only if the form is still modal in the
            // same showing.
            if (form->IsModal() && modalSerial[form] == serial)
                handler(form);
        });
    }
    // The watchdog is armed only when the application object carries a true testing property; when
    // it fires it cancels the form and counts the firing.
    if (QApplication::instance() && qApp->property("tickets-testing").toBool()) {
        QTimer::singleShot(watchdogMs, form->widget(), [form, serial] {
            if (form->IsModal() && modalSerial[form] == serial) {
                ++watchdogCount;
                form->SetModalResult(mrCancel);
            }
        });
    }
}

// Closing invalidates any handler or watchdog still queued for the showing just ended.
void plat::testing::detail::modalClosed(TForm* form) { ++modalSerial[form]; }

bool plat::testing::detail::screenOverride(int& width, int& height)
{
    // The outputs are filled even when no override is set; they then hold the last stored size,
    // zero at start.
    width = screenW, height = screenH;
    return screenOverridden;
}

namespace {
bool engineAllowed = true;
}

bool plat::testing::detail::browserEngineAllowed() { return engineAllowed; }
void plat::testing::setBrowserEngineAllowed(bool allowed) { engineAllowed = allowed; }

plat::testing::BrowserState plat::testing::browserState(TWebBrowser* browser)
{
    BrowserState state;
    // A default BrowserState, with hasView false, is returned when the engine never made a view.
    if (auto* view = browser->view()) {
        state.hasView = true;
        state.finishedLoads = view->finishedLoads();
        state.lastLoadSucceeded = view->lastLoadSucceeded();
        state.currentURL = plat::detail::fromQString(QString::fromLatin1(view->currentUrl()));
        state.zoom = view->zoom();
        state.boxText = plat::detail::fromQString(view->boxText());
        state.entriesBack = view->entriesBack();
        state.entriesForward = view->entriesForward();
    }
    return state;
}

String plat::testing::browserPageText(TWebBrowser* browser, int timeoutMs)
{
    auto* view = browser->view();
    if (!view)
        return {};
    // The answer comes back through the event loop; a flag that outlives this call keeps a late
    // answer from writing into a finished frame.
    auto answer = std::make_shared<std::optional<QString>>();
    view->pageText([answer](const QString& text) { *answer = text; });
    // The wait reads answer by reference while the callback holds its own share of it.
    waitUntil([&answer] { return answer->has_value(); }, timeoutMs);
    // Empty text on timeout; a later answer only fills the shared optional.
    return answer->has_value() ? plat::detail::fromQString(**answer) : String();
}

void plat::testing::browserGoInHistory(TWebBrowser* browser, bool back)
{
    if (auto* view = browser->view())
        view->goInHistory(back);
}

void plat::testing::overrideScreenSize(int width, int height)
{
    // A width of zero or less switches the override off; the height is stored either way.
    screenOverridden = width > 0;
    screenW = width, screenH = height;
}

double plat::testing::screenPixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void plat::testing::pressKey(uint16_t key, char16_t keyChar, TShiftState shift, TForm* form)
{
    sendKey(QEvent::KeyPress, key, keyChar, shift, form);
    // Press then release, each waiting for activation and choosing its target on its own.
    sendKey(QEvent::KeyRelease, key, keyChar, shift, form);
}

void plat::testing::releaseKey(uint16_t key, char16_t keyChar, TShiftState shift, TForm* form)
{
    sendKey(QEvent::KeyRelease, key, keyChar, shift, form);
}

void plat::testing::typeText(const String& text, TForm* form)
{
    // Each UTF-16 unit goes as key 0 with its character, so toQtKey takes the key code from the
    // character; a surrogate pair goes as two separate presses.
    for (char16_t c : text)
        pressKey(0, c, 0, form);
}

void plat::testing::clickControl(TControl* control)
{
    // Buttons are clicked through Qt, which emits their signals; other controls get OnClick called
    // directly, and nothing happens when it is unset.
    if (auto* b = dynamic_cast<QAbstractButton*>(control->widget()))
        b->click();
    else if (control->OnClick)
        control->OnClick(control);
}

namespace {

void sendMouse(QWidget* widget, QPoint point, bool doubleClick, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* window = widget->window();
    const QPoint centre = widget->mapTo(window, point);
    // The receiver is the deepest child of the window under the point, so a covering or contained
    // widget gets the event; the point goes from widget to window coordinates, then to
    // target-local and global ones.
    QWidget* target = window->childAt(centre);
    if (!target)
        target = window;
    const QPointF local = target->mapFrom(window, centre);
    const QPointF global = window->mapToGlobal(QPointF(centre));
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, button);
    // A release reports no buttons held; a double click is press, release, double-click, release.
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

}  // namespace

void plat::testing::mouseClick(TControl* control)
{
    sendMouse(control->widget(), control->widget()->rect().center(), false);
}

void plat::testing::mouseDoubleClick(TControl* control)
{
    sendMouse(control->widget(), control->widget()->rect().center(), true);
}

void plat::testing::mouseSideButton(TControl* control, bool back)
{
    sendMouse(control->widget(), control->widget()->rect().center(), false, back ? Qt::BackButton : Qt::ForwardButton);
}

void plat::testing::mouseDoubleClickCell(TStringGrid* grid, int col, int row)
{
    // The grid's widget is cast unchecked to QTableWidget; visualRect is in viewport coordinates,
    // so the viewport receives the click.
    auto* view = static_cast<QTableWidget*>(grid->widget());
    const QRect cell = view->visualRect(view->model()->index(row, col));
    sendMouse(view->viewport(), cell.center(), true);
}

void plat::testing::requestClose(TForm* form) { form->widget()->close(); }

void plat::testing::processEvents()
{
    QEventLoop loop;
    // One event-loop pass of about a millisecond, letting queued events and due timers run.
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
}

void plat::testing::paintNow(TForm* form)
{
    // Rendered into an image: the same painting of every child, also before the window system
    // has exposed the window.
    [[maybe_unused]] const QPixmap image = form->widget()->grab();
}

bool plat::testing::waitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        // After the timeout cond is checked once more, so a condition met during the last 5 ms
        // slice still counts.
        if (clock.elapsed() > timeoutMs)
            return cond();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

uint32_t plat::testing::pixelAt(TControl* control, int x, int y)
{
    const QImage image = control->widget()->grab().toImage();
    // The widget is grabbed fresh on every call; points outside the image give 0.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return 0;
    return image.pixel(x, y);
}

plat::testing::FrameEstimates plat::testing::frameEstimates()
{
    const plat::detail::FrameEstimateCounts counts = plat::detail::frameEstimateCounts();
    return {counts.asked, counts.answered, counts.unanswered};
}

plat::testing::ShownText plat::testing::shownEditText(TEdit* edit)
{
    auto* line = static_cast<QLineEdit*>(edit->widget());
    // The room the edit's style gives its text: its contents less the toolkit's margin of two
    // pixels at each side; a text wider than that, with its pixel and the cursor's, is scrolled.
    QStyleOptionFrame option;
    // Rebuilds the frame option as the line edit's style sees it, so subElementRect yields the
    // same contents rectangle.
    option.initFrom(line);
    option.rect = line->rect();
    option.lineWidth = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line).marginsRemoved(line->textMargins());
    const int room = contents.width() - 2 * 2;
    QTextLayout layout(line->displayText(), line->font());
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    if (laid.isValid())
        laid.setLineWidth(1e6);
    const qreal natural = laid.isValid() ? laid.naturalTextWidth() : 0;
    layout.endLayout();
    const int cursorWidth = line->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, line);
    ShownText shown;
    shown.text = plat::detail::fromQString(line->displayText());
    // For example, with room 100 and cursor width 1, text 95 wide needs 97 and fits, while text 99
    // wide needs 101 and is cut.
    shown.cut = qRound(natural) + 1 + cursorWidth > room;
    // QFont reports -1 here for a font sized in points.
    shown.pixelSize = static_cast<float>(line->font().pixelSize());
    return shown;
}
