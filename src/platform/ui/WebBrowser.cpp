#include "platform/ui/WebBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMessageLogContext>
#include <QPluginLoader>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/rest/Trust.h"
#include "platform/ui/BrowserEngine.h"
#include "platform/ui/TestingInternal.h"

using plat::detail::BrowserEngine;

namespace {

bool engineLoaded = false;
QtMessageHandler previousHandler = nullptr;

// The engine warns, as it is loaded, that the application was started without shared OpenGL
// contexts. That is deliberate here (the page is drawn without them), so that one warning is
// dropped; every other message goes on as before.
void withoutPluginWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The plugin next to the program (the program as installed, the demo), otherwise in the build
// folder it was built in (the test programs, which live in a folder below it).
BrowserEngine* loadEngine()
{
    const QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(TICKET_BROWSER_PLUGIN),
                                 QDir(TICKET_BROWSER_PLUGIN_DIR).filePath(TICKET_BROWSER_PLUGIN)};
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        // Kept for the rest of the run: the engine cannot be unloaded once started.
        auto* loader = new QPluginLoader(path);
        previousHandler = qInstallMessageHandler(withoutPluginWarning);
        QObject* instance = loader->instance();
        qInstallMessageHandler(previousHandler);
        if (auto* engine = qobject_cast<BrowserEngine*>(instance)) {
            engineLoaded = true;
            return engine;
        }
        std::fprintf(stderr, "browser plugin %s: %s\n", qPrintable(path), qPrintable(loader->errorString()));
        delete loader;
    }
    std::fprintf(stderr, "browser plugin %s not found next to the program\n", TICKET_BROWSER_PLUGIN);
    return nullptr;
}

// The backend client's trust, for a certificate the engine refused.
plat::detail::CertificateDecision decideCertificate(bool overridable, const std::vector<std::string>& derChain,
                                                    const std::string& host)
{
    const plat::ChainVerdict verdict = plat::decideEngineRefusal(overridable, derChain, host, plat::checkServerChain);
    return {verdict == plat::ChainVerdict::Trusted, QString::fromStdString(plat::chainRefusalText(verdict))};
}

BrowserEngine* browserEngine()
{
    static BrowserEngine* engine = loadEngine();
    return engine;
}

// Runs ended when the window it watches is hidden (closed), not when it is only minimised.
class WindowWatch final : public QObject {
public:
    WindowWatch(QWidget* window, std::function<void()> ended) : window_(window), ended_(std::move(ended))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == window_ && !window_->isVisible())
            ended_();
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> ended_;
};

}  // namespace

TWebBrowser::TWebBrowser(TControl* parent) : TControl(parent, new QWidget()) { }

TWebBrowser::~TWebBrowser()
{
    windowWatch_.reset();
    // The view goes before the widget that holds it.
    view_.reset();
}

bool TWebBrowser::pageWanted() const
{
    if (Application && Application->Terminated())
        return false;
    const TForm* form = ParentForm();
    if (!form)
        return true;
    return form->Visible() && (!form->IsModal() || form->ModalResult() == mrNone);
}

void TWebBrowser::Navigate(const String& url)
{
    url_ = url;
    if (!plat::testing::detail::browserEngineAllowed())
        return;
    if (!view_) {
        BrowserEngine* engine = browserEngine();
        if (!engine)
            return;
        view_.reset(engine->createView(widget_, decideCertificate, [this] { return pageWanted(); }));
        // Nothing of a page runs on after its window has closed.
        windowWatch_ = std::make_unique<WindowWatch>(widget_->window(), [this] {
            if (view_)
                view_->endPage();
        });
        relayout();
    }
    const std::string encoded = UTF8Encode(url);
    view_->navigate(QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())));
}

void TWebBrowser::relayout()
{
    TControl::relayout();
    if (view_)
        view_->setZoom(scaleY());
}

bool TWebBrowser::claimsKey(uint16_t key, TShiftState) const
{
    if (!view_)
        return false;
    return view_->boxOpen() || key == vkTab || key == vkReturn;
}

bool plat::browserEngineLoaded() { return engineLoaded; }
