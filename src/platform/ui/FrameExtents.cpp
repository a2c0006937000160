#include "platform/ui/FrameExtents.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/XFocus.h"
#include "platform/ui/Xcb.h"

namespace {

using Clock = std::chrono::steady_clock;

// A manager answers within a few milliseconds; one that has not answered in this time is not
// going to.
constexpr auto answerBound = std::chrono::milliseconds(200);

plat::detail::FrameEstimateCounts counts;

using plat::detail::atomNamed;
template <class T>
using Reply = plat::detail::XcbReply<T>;

// Reads a property of 32-bit items: their values, or none when the property is not there in that
// type.
std::vector<uint32_t> property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                 uint32_t maxItems)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, maxItems), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// The manager's answer is an event, and events reach only the client that selected them on the
// window. Qt's own connection is read by a thread of Qt's, which queues every event for the event
// loop: waiting for the answer there would mean running the event loop, with the cashier's keys
// and timers, in the middle of placing a dialog. So the asking is done on a connection of its own
// to the same display, which selects the property changes of the window asked about and nothing
// else, and whose events nobody else reads. It stays open for the run.
class Asker {
public:
    enum class Outcome { Answered, Unanswered, Failed };

    static Asker* forDisplay(const std::string& name)
    {
        static std::unique_ptr<Asker> asker;
        if (!asker || asker->display_ != name || xcb_connection_has_error(asker->connection_))
            asker.reset(new Asker(name));
        return asker->root_ ? asker.get() : nullptr;
    }
    ~Asker() { xcb_disconnect(connection_); }

    // The window manager now running, by its check window (which names itself, as the manager's
    // window does while the manager lives); 0 when none runs or it does not offer estimates.
    xcb_window_t estimatingManager()
    {
        const std::vector<uint32_t> check = property32(connection_, root_, checkAtom_, XCB_ATOM_WINDOW, 1);
        if (check.size() != 1 || property32(connection_, check[0], checkAtom_, XCB_ATOM_WINDOW, 1) != check)
            return 0;
        for (const uint32_t atom : property32(connection_, root_, supportedAtom_, XCB_ATOM_ATOM, 1024))
            if (atom == requestAtom_)
                return check[0];
        return 0;
    }

    bool isSilent(xcb_window_t manager) const { return silentManagers_.count(manager) != 0; }

    // The frame the manager wrote on the window (left, right, top and bottom); false while it has
    // written none.
    bool framedNow(xcb_window_t window, QMargins& frame)
    {
        const std::vector<uint32_t> extents = property32(connection_, window, extentsAtom_, XCB_ATOM_CARDINAL, 4);
        if (extents.size() != 4)
            return false;
        frame = QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                         static_cast<int>(extents[3]));
        return true;
    }

    // Asks the manager for the frame it will give the window and waits, within the bound, for its
    // answer: the manager writing the window's _NET_FRAME_EXTENTS, seen as the property's change.
    // Written again with the same values is a change too, so the frame left on the window by an
    // earlier framing is told from the answer without touching the manager's property.
    Outcome ask(xcb_window_t manager, xcb_window_t window, QMargins& frame)
    {
        while (Reply<xcb_generic_event_t> stale{xcb_poll_for_event(connection_)}) {
        }
        const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &propertyChanges);
        // The selection is in place before the manager hears of the request: one connection's
        // requests are carried out in their order.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = requestAtom_;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
        ++counts.asked;
        const Outcome outcome = awaitAnswer(window, Clock::now() + answerBound);
        const uint32_t nothing = 0;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &nothing);
        xcb_flush(connection_);
        if (outcome == Outcome::Answered) {
            ++counts.answered;
            // An answer that took the property away is no frame.
            if (!framedNow(window, frame))
                frame = QMargins();
        } else if (outcome == Outcome::Unanswered) {
            ++counts.unanswered;
            silentManagers_.insert(manager);
        }
        return outcome;
    }

private:
    explicit Asker(const std::string& display) : display_(display)
    {
        const plat::detail::OwnXConnection own = plat::detail::connectToDisplay(display);
        connection_ = own.connection;
        if (!own.root)
            return;
        requestAtom_ = atomNamed(connection_, "_NET_REQUEST_FRAME_EXTENTS");
        extentsAtom_ = atomNamed(connection_, "_NET_FRAME_EXTENTS");
        supportedAtom_ = atomNamed(connection_, "_NET_SUPPORTED");
        checkAtom_ = atomNamed(connection_, "_NET_SUPPORTING_WM_CHECK");
        if (requestAtom_ && extentsAtom_ && supportedAtom_ && checkAtom_)
            root_ = own.root;
    }

    Outcome awaitAnswer(xcb_window_t window, Clock::time_point deadline)
    {
        for (;;) {
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                const uint8_t type = event->response_type & 0x7f;
                // An error: the window is gone (no fault of the manager's).
                if (type == 0)
                    return Outcome::Failed;
                if (type == XCB_PROPERTY_NOTIFY) {
                    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                    if (change->window == window && change->atom == extentsAtom_)
                        return Outcome::Answered;
                }
            }
            if (xcb_connection_has_error(connection_))
                return Outcome::Failed;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return Outcome::Unanswered;
            pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(left.count()));
        }
    }

    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t requestAtom_ = XCB_ATOM_NONE, extentsAtom_ = XCB_ATOM_NONE, supportedAtom_ = XCB_ATOM_NONE,
               checkAtom_ = XCB_ATOM_NONE;
    // Managers, by their check window, that left a request unanswered: asked no more for the run,
    // so that no later showing waits out the bound again. A manager started in its place has a
    // check window of its own and is asked.
    std::set<xcb_window_t> silentManagers_;
};

// The estimate a window got in its present showing: the placement of a dialog reads its outer
// rectangle several times before showing it, and asks the manager once. It is forgotten when the
// window is hidden (the next showing may have other decorations), and does not hold for a native
// window made anew or given other window flags.
class ShowingEstimates : public QObject {
public:
    static ShowingEstimates& instance()
    {
        static ShowingEstimates* estimates = new ShowingEstimates;  // lives as long as the widgets
        return *estimates;
    }

    const QMargins* find(QWidget* widget, xcb_window_t window) const
    {
        const auto known = estimates_.find(widget);
        if (known == estimates_.end() || known->second.window != window || known->second.flags != widget->windowFlags())
            return nullptr;
        return &known->second.frame;
    }

    void remember(QWidget* widget, xcb_window_t window, const QMargins& frame)
    {
        // Watched once for the widget's life: a dialog is shown many times a day.
        if (watched_.insert(widget).second) {
            widget->installEventFilter(this);
            connect(widget, &QObject::destroyed, this, [this](QObject* gone) {
                estimates_.erase(gone);
                watched_.erase(gone);
            });
        }
        estimates_[widget] = {window, widget->windowFlags(), frame};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            estimates_.erase(watched);
        return false;
    }

private:
    struct Estimate {
        xcb_window_t window;
        Qt::WindowFlags flags;
        QMargins frame;
    };
    std::map<QObject*, Estimate> estimates_;
    std::set<QObject*> watched_;
};

QMargins estimatedFrame(QWidget* widget)
{
    xcb_connection_t* qtConnection = plat::detail::toolkitConnection();
    if (!qtConnection)
        return {};
    const auto window = static_cast<xcb_window_t>(widget->winId());
    ShowingEstimates& estimates = ShowingEstimates::instance();
    if (const QMargins* known = estimates.find(widget, window))
        return *known;
    Asker* asker = Asker::forDisplay(plat::detail::toolkitDisplayName());
    if (!asker)
        return {};
    // While the program holds the server, the manager could not answer before it lets go.
    if (plat::detail::holdingTheServer())
        return {};
    const xcb_window_t manager = asker->estimatingManager();
    if (!manager || asker->isSilent(manager)) {
        estimates.remember(widget, window, {});
        return {};
    }
    // The window was made on Qt's connection: known to the server once a reply there came back.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(qtConnection, xcb_get_input_focus(qtConnection), nullptr));
    QMargins frame;
    // A manager answers the request only for a window it has not taken in yet: a shown window it
    // has framed already carries its frame, and asking would wait out the bound and take the
    // manager for a silent one for the rest of the run.
    if (widget->isVisible() && asker->framedNow(window, frame)) {
        estimates.remember(widget, window, frame);
        return frame;
    }
    if (asker->ask(manager, window, frame) != Asker::Outcome::Failed)
        estimates.remember(widget, window, frame);
    return frame;
}

}  // namespace

QMargins plat::detail::frameMarginsOf(QWidget* widget)
{
    widget->winId();  // the platform window knows its frame once it exists
    QWindow* window = widget->windowHandle();
    if (!window)
        return {};
    const QMargins frame = window->frameMargins();
    // A window just shown is framed by the manager a moment later: until then the toolkit knows no
    // frame for it (nor for one shown again, which the manager let go when it was hidden), and the
    // estimate stands in for it, as before the window was shown.
    if (!frame.isNull())
        return frame;
    return estimatedFrame(widget);
}

plat::detail::FrameEstimateCounts plat::detail::frameEstimateCounts() { return counts; }
