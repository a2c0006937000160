#pragma once
// The embedded web browser control. The browser engine is a plugin loaded on the first page
// shown, so a program that never shows a page never maps the engine.

#include <memory>

#include "platform/ui/Forms.h"

class TRESTClient;

namespace plat::detail {
class BrowserView;
}

class TWebBrowser : public TControl {
public:
    explicit TWebBrowser(TControl* parent);
    ~TWebBrowser() override;

    // Hands the address to the browser, which loads the page by itself; returns at once. The
    // browser gets nothing but the address (no credentials or headers). The page and everything
    // it loads are fetched by the platform's REST client, so a server is trusted exactly as it is
    // for the backend calls (SSL_CERT_FILE, otherwise the system's bundle), with their time-outs,
    // and no other request of the page reaches the network. Each address starts on an empty page.
    void Navigate(const String& url);
    // The address last handed to Navigate.
    String URL() const { return url_; }

    // The page is drawn at the scale of the window's layout.
    void relayout() override;

    // Internal: the engine's view, made on the first Navigate (null before, and in test programs
    // that keep the engine unloaded).
    plat::detail::BrowserView* view() const { return view_.get(); }

private:
    String url_;
    // The client of the page being shown: a new one for each address, so that nothing of an
    // earlier showing (cookies, connections) carries over to the next.
    std::unique_ptr<TRESTClient> client_;
    std::unique_ptr<plat::detail::BrowserView> view_;
};

namespace plat {
// Whether the browser engine has been loaded into this process.
bool browserEngineLoaded();
}  // namespace plat
