#pragma once
// The boundary between the platform and the browser plugin. The platform itself never links the
// browser engine: it loads the plugin when the first page is shown and talks to it through these
// two interfaces only. Internal to the platform.

#include <QByteArray>
#include <QString>
#include <QtPlugin>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace plat::detail {

// What becomes of a certificate the engine itself refused: let through, or refused for a reason the
// page area tells the cashier.
struct CertificateDecision {
    bool accepted = false;
    QString reason;
};
// Decides a certificate the engine itself refused: whether the engine lets its refusal be
// overridden, the chain as presented (DER, the server's certificate first), and the host of the
// request that met it (a page's image or script has its own).
using CertificateCheck = std::function<CertificateDecision(bool overridable, const std::vector<std::string>& derChain,
                                                           const std::string& host)>;
// Whether the page is still wanted: false once its window is closing or gone. A box of the page
// that waits for the cashier ends when this turns false.
using PageWanted = std::function<bool()>;

// One browser view inside a parent widget.
class BrowserView {
public:
    virtual ~BrowserView() = default;
    // Ends what is shown and loads the address (already percent-encoded, ASCII) on a new, empty
    // page with storage of its own, once the view is on the screen at its size and zoom, so that
    // the page's first script sees them; returns at once.
    virtual void navigate(const QByteArray& encodedUrl) = 0;
    // Ends the page: its scripts, timers, requests and boxes stop, and its storage is dropped.
    virtual void endPage() = 0;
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
    // The text of the page's own box (alert, confirm, prompt) on screen now; empty when none.
    virtual QString boxText() const = 0;
    // Whether a box of the page waits for the cashier: it takes every key then.
    virtual bool boxOpen() const = 0;
    // The page's history: how many entries lie behind and ahead of the one shown.
    virtual int entriesBack() const = 0;
    virtual int entriesForward() const = 0;
    // One entry back or forward, as the engine's own Back and Forward actions go.
    virtual void goInHistory(bool back) = 0;
};

class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;
    // A view filling parent. The engine loads its pages itself, with its own trust; a certificate
    // it refuses is handed to check, and only one check accepts is let through. A page refused
    // for its certificate shows the reason instead.
    virtual BrowserView* createView(QWidget* parent, CertificateCheck check, PageWanted wanted) = 0;
};

}  // namespace plat::detail

#define TICKET_BROWSER_ENGINE_IID "ticket-counter.BrowserEngine/6"
Q_DECLARE_INTERFACE(plat::detail::BrowserEngine, TICKET_BROWSER_ENGINE_IID)
