#include "platform/webengine/BrowserPlugin.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <utility>

using plat::detail::BrowserView;
using plat::detail::PageFetch;
using plat::detail::PageReply;

namespace {

// The engine never fetches a page itself: it would trust whatever its own stores trust (its
// built-in roots, the user's certificate store), not what the backend client trusts. A page's
// https and http addresses are shown under schemes of our own, whose requests the platform's
// client serves; every other request of a page is refused.
struct Mapping {
    QByteArray network;  // "https"
    QByteArray ours;     // "ticket-https"
};
const Mapping kMappings[] = {{"https", "ticket-https"}, {"http", "ticket-http"}};

// The address with its scheme, the from side of a mapping, put on the to side; empty for any other
// scheme.
QByteArray rescheme(const QByteArray& url, QByteArray Mapping::*from, QByteArray Mapping::*to)
{
    for (const Mapping& m : kMappings)
        if (url.startsWith(m.*from + "://"))
            return m.*to + url.mid((m.*from).size());
    return {};
}

// The address as the page knows it, from the network address.
QByteArray pageAddress(const QByteArray& networkUrl) { return rescheme(networkUrl, &Mapping::network, &Mapping::ours); }

// The network address of a page's address; empty when it is none of ours.
QByteArray networkAddress(const QByteArray& pageUrl) { return rescheme(pageUrl, &Mapping::ours, &Mapping::network); }

// The engine describes the application's shared OpenGL context in an information message when it
// starts. The program has no such context (it renders the page without OpenGL), and the engine
// would read it all the same; keeping that one message off keeps the engine from reading it.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

void withoutContextReport(QLoggingCategory* category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0)
        category->setEnabled(QtInfoMsg, false);
}

// Before the first object of the engine: the schemes are fixed once the engine has started.
void prepareEngine()
{
    static const bool prepared = [] {
        previousFilter = QLoggingCategory::installFilter(withoutContextReport);
        for (const Mapping& m : kMappings) {
            QWebEngineUrlScheme scheme(m.ours);
            // Addresses keep their host and port, so that a page's relative links resolve to the
            // same server, through the same client.
            scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
            const bool secure = m.network == "https";
            scheme.setDefaultPort(secure ? 443 : 80);
            scheme.setFlags(secure ? QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                                   : QWebEngineUrlScheme::CorsEnabled);
            QWebEngineUrlScheme::registerScheme(scheme);
        }
        return true;
    }();
    (void)prepared;
}

// Serves the requests of a page through the platform's client.
class PageFetchHandler final : public QWebEngineUrlSchemeHandler {
public:
    PageFetchHandler(PageFetch fetch, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), fetch_(std::move(fetch)) { }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The client sends a GET without a body; a form the page would post cannot be passed on.
        const QByteArray url = networkAddress(job->requestUrl().toEncoded(QUrl::RemoveFragment));
        if (job->requestMethod() != "GET" || url.isEmpty() || !fetch_) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // The page may be gone (closed, or replaced by the next showing) before the reply comes.
        QPointer<QWebEngineUrlRequestJob> pending(job);
        fetch_(url, [pending](const PageReply& reply) {
            if (!pending)
                return;
            if (!reply.answered) {
                pending->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            }
            auto* body = new QBuffer();
            body->setData(reply.body);
            body->open(QIODevice::ReadOnly);
            QObject::connect(pending.data(), &QObject::destroyed, body, &QObject::deleteLater);
            pending->reply(reply.contentType.isEmpty() ? QByteArray("application/octet-stream") : reply.contentType,
                           body);
        });
    }

private:
    PageFetch fetch_;
};

// Refuses every request of a page that would go to the network past the platform's client.
class RequestGate final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        bool ours = false;
        for (const Mapping& m : kMappings)
            ours |= scheme == QLatin1String(m.ours);
        // Data and blob addresses are the page's own bytes; nothing of them goes to the network.
        const bool local =
            scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
        if (!ours && !local)
            info.block(true);
    }
};

class WebView final : public BrowserView {
public:
    WebView(QWidget* parent, PageFetch fetch)
    {
        prepareEngine();
        // A profile of the view's own that keeps nothing on disk: no cookies, cache or history
        // outlive the run.
        profile_ = new QWebEngineProfile();
        profile_->setHttpCacheType(QWebEngineProfile::NoCache);
        profile_->setUrlRequestInterceptor(new RequestGate(profile_));
        auto* handler = new PageFetchHandler(std::move(fetch), profile_);
        for (const Mapping& m : kMappings)
            profile_->installUrlSchemeHandler(m.ours, handler);
        view_ = new QWebEngineView(parent);
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        // No handler for authentication requests: the page gets no credentials from the program.
    }

    ~WebView() override
    {
        // The pages go before their profile.
        delete page_.data();
        delete view_.data();
        delete profile_;
    }

    QWidget* widget() override { return view_; }

    void navigate(const QByteArray& encodedUrl) override
    {
        // Each address is loaded into a new, empty page: until the new page has arrived the old
        // one would stay on screen, and it may show another cashier's figures.
        QWebEnginePage* old = page_;
        page_ = new QWebEnginePage(profile_, view_);
        QWebEnginePage* page = page_;
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this, page](bool ok) {
            if (page != page_)
                return;
            ++finished_;
            succeeded_ = ok;
        });
        page->setZoomFactor(zoom_);
        view_->setPage(page);
        delete old;
        const QByteArray address = pageAddress(encodedUrl);
        if (address.isEmpty()) {
            // No other scheme is fetched: the load ends at once, unsuccessful, on the empty page.
            ++finished_;
            succeeded_ = false;
            return;
        }
        page->load(QUrl::fromEncoded(address, QUrl::StrictMode));
    }

    void setZoom(double factor) override
    {
        // The engine takes factors from a quarter to five times.
        zoom_ = std::clamp(factor, 0.25, 5.0);
        if (page_)
            page_->setZoomFactor(zoom_);
    }
    double zoom() const override { return page_ ? page_->zoomFactor() : zoom_; }

    QByteArray currentUrl() const override
    {
        if (!page_)
            return {};
        const QByteArray url = page_->url().toEncoded();
        const QByteArray network = networkAddress(url);
        return network.isEmpty() ? url : network;
    }
    int finishedLoads() const override { return finished_; }
    bool lastLoadSucceeded() const override { return succeeded_; }

    void pageText(std::function<void(const QString&)> done) override
    {
        if (!page_) {
            done(QString());
            return;
        }
        page_->toPlainText([done = std::move(done)](const QString& text) { done(text); });
    }

private:
    QWebEngineProfile* profile_ = nullptr;
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    double zoom_ = 1.0;
    int finished_ = 0;
    bool succeeded_ = false;
};

}  // namespace

BrowserView* TicketBrowserPlugin::createView(QWidget* parent, PageFetch fetch)
{
    return new WebView(parent, std::move(fetch));
}
