#pragma once
// The embedded web browser control. The browser engine is a plugin loaded on the first page
// shown, so a program that never shows a page never maps the engine.

#include <memory>

#include "platform/ui/Forms.h"

namespace plat::detail {
class BrowserView;
}

class TWebBrowser : public TControl {
public:
    explicit TWebBrowser(TControl* parent);
    ~TWebBrowser() override;

    // Hands the address to the browser, which loads the page by itself; returns at once. The
    // browser gets nothing but the address (no credentials, headers or time-outs). A certificate
    // the engine itself does not trust is accepted only when the backend client would trust it.
    void Navigate(const String& url);
    // The address last handed to Navigate.
    String URL() const { return url_; }

    // Internal: the engine's view, made on the first Navigate (null before, and in test programs
    // that keep the engine unloaded).
    plat::detail::BrowserView* view() const { return view_.get(); }

private:
    String url_;
    std::unique_ptr<plat::detail::BrowserView> view_;
};

namespace plat {
// Whether the browser engine has been loaded into this process.
bool browserEngineLoaded();
}  // namespace plat
