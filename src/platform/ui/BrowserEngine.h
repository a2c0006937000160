#pragma once
// The boundary between the platform and the browser plugin. The platform itself never links the
// browser engine: it loads the plugin when the first page is shown and talks to it through these
// two interfaces only. Internal to the platform.

#include <QByteArray>
#include <QString>
#include <QtPlugin>
#include <functional>

class QWidget;

namespace plat::detail {

// What the platform's backend client made of one request of a page.
struct PageReply {
    bool answered = false;  // false: no reply (refused, untrusted server, time-out)
    QByteArray contentType;
    QByteArray body;
};
// Fetches an address (http or https, encoded) the way the backend calls are made: the program's
// own trust store, verification and time-outs. done runs later on the UI thread, at most once: a
// fetch still waiting when the view is handed its next address is dropped, done and all.
using PageFetch = std::function<void(const QByteArray& encodedUrl, std::function<void(const PageReply&)> done)>;

// One browser view inside a parent widget.
class BrowserView {
public:
    virtual ~BrowserView() = default;
    virtual QWidget* widget() = 0;
    // Starts loading the address (already percent-encoded, ASCII) on an empty page of its own and
    // returns at once.
    virtual void navigate(const QByteArray& encodedUrl) = 0;
    // The page is drawn this many times its own size.
    virtual void setZoom(double factor) = 0;
    virtual double zoom() const = 0;
    // The address the view shows now, encoded.
    virtual QByteArray currentUrl() const = 0;
    // Loads finished since the view was made, and whether the last one succeeded.
    virtual int finishedLoads() const = 0;
    virtual bool lastLoadSucceeded() const = 0;
    // The page's text, handed to done on the UI thread when the engine has it.
    virtual void pageText(std::function<void(const QString&)> done) = 0;
};

class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;
    // A view filling parent. Every request of its pages goes through fetch, and no other request
    // of a page reaches the network: the engine's own trust stores play no part.
    virtual BrowserView* createView(QWidget* parent, PageFetch fetch) = 0;
};

}  // namespace plat::detail

#define TICKET_BROWSER_ENGINE_IID "ticket-counter.BrowserEngine/2"
Q_DECLARE_INTERFACE(plat::detail::BrowserEngine, TICKET_BROWSER_ENGINE_IID)
