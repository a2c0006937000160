#include "platform/webengine/BrowserPlugin.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <utility>

using plat::detail::BrowserView;
using plat::detail::CertificateCheck;

namespace {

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

void prepareEngine()
{
    static const bool prepared = [] {
        previousFilter = QLoggingCategory::installFilter(withoutContextReport);
        return true;
    }();
    (void)prepared;
}

class WebView final : public BrowserView {
public:
    WebView(QWidget* parent, CertificateCheck check) : check_(std::move(check))
    {
        prepareEngine();
        // The default profile keeps nothing on disk: no cookies, cache or history outlive the run.
        view_ = new QWebEngineView(parent);
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        QWebEnginePage* page = view_->page();
        QObject::connect(page, &QWebEnginePage::certificateError, page,
                         [this](const QWebEngineCertificateError& error) { decide(error); });
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool ok) {
            ++finished_;
            succeeded_ = ok;
        });
        // No handler for authentication requests: the page gets no credentials from the program.
    }

    ~WebView() override { delete view_.data(); }

    QWidget* widget() override { return view_; }

    void navigate(const QByteArray& encodedUrl) override
    {
        view_->load(QUrl::fromEncoded(encodedUrl, QUrl::StrictMode));
    }

    QByteArray currentUrl() const override { return view_->url().toEncoded(); }
    int finishedLoads() const override { return finished_; }
    bool lastLoadSucceeded() const override { return succeeded_; }

    void pageText(std::function<void(const QString&)> done) override
    {
        view_->page()->toPlainText([done = std::move(done)](const QString& text) { done(text); });
    }

private:
    // Only a chain that the program's own trust accepts for the page's host gets through; every
    // other certificate error stays refused.
    void decide(QWebEngineCertificateError error)
    {
        std::vector<std::string> chain;
        for (const QSslCertificate& certificate : error.certificateChain()) {
            const QByteArray der = certificate.toDer();
            chain.emplace_back(der.constData(), static_cast<size_t>(der.size()));
        }
        const std::string host = error.url().host().toStdString();
        if (error.isOverridable() && !chain.empty() && check_ && check_(chain, host))
            error.acceptCertificate();
        else
            error.rejectCertificate();
    }

    CertificateCheck check_;
    QPointer<QWebEngineView> view_;
    int finished_ = 0;
    bool succeeded_ = false;
};

}  // namespace

BrowserView* TicketBrowserPlugin::createView(QWidget* parent, CertificateCheck check)
{
    return new WebView(parent, std::move(check));
}
