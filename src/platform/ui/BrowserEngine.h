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

// Decides a certificate the engine itself does not trust: the chain as presented (DER, the
// server's certificate first) and the host it was presented for.
using CertificateCheck = std::function<bool(const std::vector<std::string>& derChain, const std::string& host)>;

// One browser view inside a parent widget.
class BrowserView {
public:
    virtual ~BrowserView() = default;
    virtual QWidget* widget() = 0;
    // Starts loading the address (already percent-encoded, ASCII) and returns at once.
    virtual void navigate(const QByteArray& encodedUrl) = 0;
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
    // A view filling parent; certificates the engine refuses are handed to check, and only a
    // chain it accepts is let through.
    virtual BrowserView* createView(QWidget* parent, CertificateCheck check) = 0;
};

}  // namespace plat::detail

#define TICKET_BROWSER_ENGINE_IID "ticket-counter.BrowserEngine/1"
Q_DECLARE_INTERFACE(plat::detail::BrowserEngine, TICKET_BROWSER_ENGINE_IID)
