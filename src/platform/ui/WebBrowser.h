#pragma once
// The embedded web browser control. The browser engine is a plugin loaded on the first page
// shown, so a program that never shows a page never maps the engine.

#include <memory>

#include "platform/ui/Forms.h"

class QObject;

namespace plat::detail {
class BrowserView;
}

class TWebBrowser : public TControl {
public:
    explicit TWebBrowser(TControl* parent);
    ~TWebBrowser() override;

    // Hands the address to the browser, which loads the page and everything on it by itself, as
    // any browser does, and returns at once. The browser gets nothing but the address (no
    // credentials, headers or time-outs of the backend client). A server is trusted when the
    // engine's own store trusts it, or else when the backend calls' store (SSL_CERT_FILE,
    // otherwise the system's bundle) verifies its chain and its host name. Each address starts
    // on a new, empty page whose storage (cookies, local and session storage, cache) starts
    // empty; the page ends when its window closes. The page is asked for once its window is on
    // the screen, so that the page's first script already sees the window's page area and scale.
    void Navigate(const String& url);
    // The address last handed to Navigate.
    String URL() const { return url_; }

    // The page is drawn at the scale of the window's layout.
    void relayout() override;

    // While the page holds the keyboard focus its keys are its own, as in a browser: Tab and
    // Shift+Tab move between its fields and Enter goes to it; Esc stays the window's. A box of the
    // page takes every key (Enter confirms it, Esc cancels it).
    bool claimsKey(uint16_t key, TShiftState shift) const override;

    // Internal: the engine's view, made on the first Navigate (null before, and in test programs
    // that keep the engine unloaded).
    plat::detail::BrowserView* view() const { return view_.get(); }

private:
    // Whether the page is still wanted: its window is on screen and not closing.
    bool pageWanted() const;

    String url_;
    std::unique_ptr<plat::detail::BrowserView> view_;
    std::unique_ptr<QObject> windowWatch_;  // ends the page when the window holding it closes
};

namespace plat {
// Whether the browser engine has been loaded into this process.
bool browserEngineLoaded();
}  // namespace plat
