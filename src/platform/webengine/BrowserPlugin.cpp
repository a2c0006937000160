#include "platform/webengine/BrowserPlugin.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using plat::detail::BrowserView;
using plat::detail::CertificateCheck;
using plat::detail::CertificateDecision;
using plat::detail::PageWanted;

namespace {

// The engine describes the application's shared OpenGL context in an information message when it
// starts. The program has no such context (it renders the page without OpenGL), and the engine
// would read it all the same; keeping that one message off keeps the engine from reading it.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// The engine's own log (a certificate it refused before the program's check let it through, a
// handshake it ended, how it renders, the page's console) reads on the terminal like a failure of
// the program. It stays off unless the engine's flags ask for a log level (--log-level=N or
// --enable-logging): then all of it shows.
bool engineLogAsked = false;

void withoutContextReport(QLoggingCategory* category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0)
        category->setEnabled(QtInfoMsg, false);
    if (!engineLogAsked && qstrcmp(category->categoryName(), "js") == 0)
        for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, false);
}

// The two lines the engine writes in the toolkit's default category as it starts.
QtMessageHandler previousHandler = nullptr;

void withoutEngineStartLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Sandboxing disabled by user")) ||
        message.startsWith(QLatin1String("No suitable graphics backend found")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Everything a cashier reads is in Traditional Chinese, the engine's own pages too (a server that
// cannot be reached, a refused certificate), and pages are asked for in it.
const char kEngineLanguage[] = "zh-TW";
const char kAcceptLanguage[] = "zh-TW,zh;q=0.9";

// The engine holds back a page's first frames until it draws text or an image, to keep the page
// before it on screen meanwhile, and gives the page no keys and no clicks for as long as it holds
// them. Every page here is shown in a view of its own, with no page before it to keep; and a page
// of only a form's fields never draws such content, so it would never take a key.
const char kHeldPaint[] = "PaintHolding,PaintHoldingCrossOrigin";

// The empty page a showing settles on before the page itself is asked for (see
// WebView::loadWhenSettled). Once a frame of it is drawn at a page area or scale it has not drawn
// at before, it tells them on its console; and it sends no referrer with the page it hands over to.
const char kSettlingPage[] =
    "<!DOCTYPE html><html><head><meta name=\"referrer\" content=\"no-referrer\"></head><body><script>"
    "(() => { const now = () => innerWidth + ' ' + innerHeight + ' ' + devicePixelRatio; let told = '';"
    " const frame = () => { const seen = now(); if (seen !== told) { told = seen;"
    " setTimeout(() => { if (now() === seen) console.log('ticket-settled ' + seen); }, 0); }"
    " requestAnimationFrame(frame); }; requestAnimationFrame(frame); })();"
    "</script></body></html>";
const char kSettledReport[] = "ticket-settled ";
// A view never drawn (its window hidden meanwhile) has its page loaded after this long all the same.
const int kSettlingLimitMs = 5000;

// Features switched off in the engine's flags: the engine reads only the last list given, so
// these join it.
QByteArray withFeaturesOff(QByteArray flags, const char* features)
{
    const QByteArray option = "--disable-features=";
    const qsizetype at = flags.lastIndexOf(option);
    if (at >= 0 && (at == 0 || flags.at(at - 1) == ' '))
        return flags.insert(at + option.size(), QByteArray(features) + ',');
    return (flags + ' ' + option + features).trimmed();
}

// Before the first object of the engine: its language and features are fixed once it has started.
void prepareEngine()
{
    static const bool prepared = [] {
        previousFilter = QLoggingCategory::installFilter(withoutContextReport);
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        engineLogAsked = flags.contains("--log-level") || flags.contains("--enable-logging");
        if (!engineLogAsked) {
            flags = (flags + " --log-level=3").trimmed();  // fatal errors only
            previousHandler = qInstallMessageHandler(withoutEngineStartLines);
        }
        if (!flags.contains("--lang="))
            flags = (flags + " --lang=" + kEngineLanguage).trimmed();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withFeaturesOff(flags, kHeldPaint));
        return true;
    }();
    (void)prepared;
}

enum class BoxKind { Alert, Confirm, Prompt };

// A box of the page (alert, confirm, prompt), drawn inside the page's own area as a browser draws
// it over its tab: it covers the page, never the window's own buttons, and goes with the page.
class PageBox final : public QFrame {
public:
    PageBox(BoxKind kind, const QString& text, const QString& value, double zoom, QWidget* parent) : QFrame(parent)
    {
        setFrameShape(QFrame::Box);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
        QFont font = parent->font();
        font.setPointSizeF(std::max(6.0, 10.0 * zoom));
        setFont(font);

        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("網頁訊息"), this);
        QFont bold = font;
        bold.setBold(true);
        title->setFont(bold);
        layout->addWidget(title);
        // The page's text as it stands: never read as markup.
        message_ = new QLabel(this);
        message_->setTextFormat(Qt::PlainText);
        message_->setText(text);
        message_->setWordWrap(true);
        message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(message_);
        // Tab goes round the box's field and buttons only, as in a browser's box.
        scroll->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(scroll, 1);
        if (kind == BoxKind::Prompt) {
            input_ = new QLineEdit(value, this);
            // The default answer stands selected, so that what the cashier types replaces it.
            input_->selectAll();
            layout->addWidget(input_);
            QObject::connect(input_, &QLineEdit::returnPressed, this, [this] { answer(true); });
        }
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* ok = new QPushButton(QStringLiteral("確定"), this);
        ok->setAutoDefault(true);
        buttons->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, this, [this] { answer(true); });
        if (kind != BoxKind::Alert) {
            auto* cancel = new QPushButton(QStringLiteral("取消"), this);
            cancel->setAutoDefault(true);
            buttons->addWidget(cancel);
            QObject::connect(cancel, &QPushButton::clicked, this, [this] { answer(false); });
        }
        layout->addLayout(buttons);
        place();
        parent->installEventFilter(this);
        // Esc cancels the box wherever in it the focus stands.
        for (QWidget* part : findChildren<QWidget*>())
            part->installEventFilter(this);
        show();
        raise();
        if (input_)
            input_->setFocus();
        else
            ok->setFocus();
    }

    QString text() const { return message_->text(); }
    QString value() const { return input_ ? input_->text() : QString(); }
    bool answered() const { return answered_; }
    bool accepted() const { return accepted_; }
    std::function<void()> onAnswer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        if (watched != parentWidget() && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            answer(false);
            return true;
        }
        return false;
    }

    // Tab and Shift+Tab go round the box's own field and buttons, as in a browser's box: the page
    // beneath waits for the answer.
    bool focusNextPrevChild(bool next) override
    {
        std::vector<QWidget*> parts;
        for (QWidget* part : findChildren<QWidget*>())
            if ((part->focusPolicy() & Qt::TabFocus) && part->isVisibleTo(this) && part->isEnabled())
                parts.push_back(part);
        if (parts.empty())
            return false;
        const size_t count = parts.size();
        const auto at = std::find(parts.begin(), parts.end(), focusWidget());
        size_t index = next ? 0 : count - 1;
        if (at != parts.end()) {
            const auto here = static_cast<size_t>(at - parts.begin());
            index = next ? (here + 1) % count : (here + count - 1) % count;
        }
        parts[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    // Centred over the page, as wide as a dialog of the window's scale allows.
    void place()
    {
        const QWidget* area = parentWidget();
        const int width = std::min(area->width(), std::max(200, area->width() * 3 / 5));
        const int height = std::min(area->height(), std::max(sizeHint().height(), area->height() / 3));
        setGeometry((area->width() - width) / 2, (area->height() - height) / 3, width, height);
    }

    void answer(bool accepted)
    {
        if (answered_)
            return;
        answered_ = true;
        accepted_ = accepted;
        if (onAnswer)
            onAnswer();
    }

    QLabel* message_ = nullptr;
    QLineEdit* input_ = nullptr;
    bool answered_ = false;
    bool accepted_ = false;
};

// What the page area shows instead of a page whose certificate was refused: nothing of that
// server, only that its certificate was refused and why, as a browser's certificate warning does.
QString refusalPage(const QUrl& url, const QString& reason)
{
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"zh-Hant-TW\"><head><meta charset=\"utf-8\">"
               "<title>伺服器的憑證遭到拒絕</title></head><body><h2>伺服器的憑證遭到拒絕</h2>"
               "<p>%1 出示的憑證沒有通過驗證，所以沒有連上這個伺服器，也沒有載入它的網頁。</p>"
               "<p>原因：%2</p></body></html>")
        .arg(url.host().toHtmlEscaped(), reason.toHtmlEscaped());
}

class WebView;

// What one showing of a page has: a profile that keeps everything in memory and starts empty
// (cookies, storage, cache), its page, and the view that draws it.
struct Showing {
    QWebEngineProfile* profile = nullptr;
    QWebEnginePage* page = nullptr;
    QWebEngineView* view = nullptr;
    bool ended = false;  // no box of the page shows any more
    int boxesOpen = 0;   // boxes of the page waiting for the cashier, innermost last
    // The addresses whose certificate was refused, each with the reason, and whether the page
    // area shows such a refusal instead of the page.
    std::vector<std::pair<QUrl, QString>> refusals;
    bool showsRefusal = false;

    // The page itself loads only once an empty page of its origin has drawn a frame in the view
    // at the view's size and scale (see WebView::loadWhenSettled).
    QUrl address;
    bool emptyPageLoaded = false;
    bool waiting = false;  // the bound on the wait runs
    bool loading = false;  // the page itself is asked for
    // The page area (CSS pixels) and pixel ratio of the empty page's last frame drawn; none yet
    // while the ratio is 0.
    double drawnWidth = 0, drawnHeight = 0, drawnRatio = 0;

    ~Showing()
    {
        // The view before its page, the page before its profile.
        delete view;
        delete page;
        delete profile;
    }
};

class Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, WebView* owner, Showing* showing)
        : QWebEnginePage(profile), owner_(owner), showing_(showing)
    {
    }

protected:
    void javaScriptAlert(const QUrl&, const QString& message) override;
    bool javaScriptConfirm(const QUrl&, const QString& message) override;
    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& value, QString* result) override;
    // No file of the counter goes to a page.
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
    // The empty page tells its frames here; the page's own messages stay in the engine's log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    WebView* owner_;
    Showing* showing_;
};

class WebView final : public BrowserView {
public:
    WebView(QWidget* parent, CertificateCheck check, PageWanted wanted)
        : host_(parent), check_(std::move(check)), wanted_(std::move(wanted))
    {
        prepareEngine();
        layout_ = new QVBoxLayout(parent);
        layout_->setContentsMargins(0, 0, 0, 0);
        shown_.owner = this;
        parent->installEventFilter(&shown_);
    }

    ~WebView() override
    {
        // Never from within a box of the page: the window holding it is gone by then.
        current_.reset();
        retired_.clear();
    }

    void navigate(const QByteArray& encodedUrl) override
    {
        endPage();
        auto showing = std::make_unique<Showing>();
        Showing* s = showing.get();
        // A profile without a storage name keeps everything in memory, for itself alone.
        s->profile = new QWebEngineProfile();
        s->profile->setHttpAcceptLanguage(QString::fromLatin1(kAcceptLanguage));
        s->page = new Page(s->profile, this, s);
        s->page->setZoomFactor(zoom_);
        // Nothing shows a page's icon: no request for it that would run on after the window closes.
        s->page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        QObject::connect(s->page, &QWebEnginePage::certificateError, s->page,
                         [this, s](const QWebEngineCertificateError& error) { decide(s, error); });
        QObject::connect(s->page, &QWebEnginePage::loadFinished, s->page, [this, s](bool ok) {
            if (current_.get() != s)
                return;
            if (!s->loading) {
                s->emptyPageLoaded = true;
                // The engine applies a zoom set before the page's first load only now.
                s->page->setZoomFactor(zoom_);
                loadWhenSettled(s);
                return;
            }
            if (!ok && showRefusal(s))
                return;
            ++finished_;
            succeeded_ = ok && !s->showsRefusal;
            s->page->setZoomFactor(zoom_);
        });
        s->view = new QWebEngineView(host_);
        // The engine's menu would offer saving and viewing the page's source.
        s->view->setContextMenuPolicy(Qt::NoContextMenu);
        s->view->setPage(s->page);
        layout_->addWidget(s->view);
        current_ = std::move(showing);
        // No handler for authentication requests, downloads or new windows: the page gets no
        // credentials from the program, and what it would download or open is refused.
        s->address = QUrl::fromEncoded(encodedUrl, QUrl::StrictMode);
        // An empty page of the page's own origin: drawn at once, without a request.
        QUrl origin =
            s->address.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        origin.setPath(QStringLiteral("/"));
        s->page->setHtml(QString::fromLatin1(kSettlingPage), origin);
    }

    void endPage() override
    {
        if (!current_)
            return;
        std::unique_ptr<Showing> s = std::move(current_);
        s->ended = true;
        s->view->hide();
        layout_->removeWidget(s->view);
        retire(std::move(s));
        // A box of the page still waiting ends as soon as its loop runs again.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    }

    void setZoom(double factor) override
    {
        // The engine takes factors from a quarter to five times.
        const double zoom = std::clamp(factor, 0.25, 5.0);
        // The same factor set again while a page loads would hand the page the engine's default
        // scale until its load ends.
        if (zoom == zoom_)
            return;
        zoom_ = zoom;
        if (current_)
            current_->page->setZoomFactor(zoom_);
    }
    double zoom() const override { return current_ ? current_->page->zoomFactor() : zoom_; }

    QByteArray currentUrl() const override { return current_ ? current_->page->url().toEncoded() : QByteArray(); }
    int finishedLoads() const override { return finished_; }
    bool lastLoadSucceeded() const override { return succeeded_; }

    void pageText(std::function<void(const QString&)> done) override
    {
        if (!current_) {
            done(QString());
            return;
        }
        current_->page->toPlainText([done = std::move(done)](const QString& text) { done(text); });
    }

    QString boxText() const override { return box_ ? box_->text() : QString(); }
    bool boxOpen() const override { return !box_.isNull(); }

    int entriesBack() const override { return current_ ? current_->page->history()->currentItemIndex() : 0; }
    int entriesForward() const override
    {
        if (!current_)
            return 0;
        const QWebEngineHistory* history = current_->page->history();
        return history->count() - history->currentItemIndex() - 1;
    }
    void goInHistory(bool back) override
    {
        if (current_)
            current_->page->triggerAction(back ? QWebEnginePage::Back : QWebEnginePage::Forward);
    }

    // What the empty page says of the frame it has just drawn: its page area and pixel ratio.
    void settlingReport(Showing* s, const QString& message)
    {
        if (current_.get() != s || s->loading || !message.startsWith(QLatin1String(kSettledReport)))
            return;
        const QStringList values = message.mid(int(std::strlen(kSettledReport))).split(QLatin1Char(' '));
        bool read[3] = {};
        if (values.size() != 3)
            return;
        const double width = values[0].toDouble(&read[0]), height = values[1].toDouble(&read[1]),
                     ratio = values[2].toDouble(&read[2]);
        if (!read[0] || !read[1] || !read[2] || ratio <= 0)
            return;
        s->drawnWidth = width, s->drawnHeight = height, s->drawnRatio = ratio;
        loadWhenSettled(s);
    }

    // Shows a box of the page and waits for the cashier, as the page's script waits. The wait
    // ends also when the page ends or its window closes (Esc, 返回, the close box stay the
    // window's own): the box then counts as cancelled, and so does every later one of the page.
    bool runBox(Showing* showing, BoxKind kind, const QString& text, const QString& value, QString* result)
    {
        if (showing->ended || showing != current_.get() || !wanted()) {
            showing->ended = true;
            return false;
        }
        // The page takes no input while its box waits, and has the focus back afterwards.
        const QPointer<QWidget> focusedBefore = host_->window()->focusWidget();
        QPointer<PageBox> box = new PageBox(kind, text, value, zoom_, host_);
        QPointer<PageBox> outer = box_;
        box_ = box;
        ++showing->boxesOpen;
        showing->view->setEnabled(false);
        QEventLoop loop;
        box->onAnswer = [&loop] { loop.quit(); };
        // Every time the loop is about to wait: the window may have been asked to close meanwhile
        // (its modal loop's end wakes this one up), or the page may have ended.
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                         [this, showing, &loop] {
                             if (showing->ended || !wanted())
                                 loop.quit();
                         });
        loop.exec();
        if (!wanted())
            showing->ended = true;
        const bool accepted = !showing->ended && box && box->answered() && box->accepted();
        if (accepted && result)
            *result = box->value();
        delete box.data();
        box_ = outer;
        --showing->boxesOpen;
        if (!box_) {
            showing->view->setEnabled(true);
            if (focusedBefore && focusedBefore->isEnabled() && focusedBefore->isVisible())
                focusedBefore->setFocus(Qt::OtherFocusReason);
        }
        // A page ended while its box waited goes only now, after the engine has its answer.
        if (showing->ended && showing->boxesOpen == 0)
            dropRetiredLater();
        return accepted;
    }

private:
    // A page's first script reads the window's page area and scale (innerWidth, innerHeight,
    // devicePixelRatio). The engine gives neither to a page that loads before them: a new view
    // takes its size only once the window is shown and laid out, and while a page loads the
    // engine hands it its default scale whenever the view changes, and the view's own scale only
    // once the load has ended. What an empty page of the same origin has drawn at the view's size
    // and scale stays for the next page in that view. So the page itself is asked for as soon as
    // that empty page tells of a frame drawn at the view's size and scale, and no later: it tells
    // each new size and scale once its first frame at them is drawn, and this runs again on every
    // such word, as the window shows and as the zoom changes.
    void loadWhenSettled(Showing* s)
    {
        if (current_.get() != s || !s->emptyPageLoaded || s->loading || !host_->isVisible())
            return;
        if (!s->waiting) {
            s->waiting = true;
            // A view that is not drawn (its window hidden meanwhile) draws no frames and tells
            // nothing: its page is loaded all the same once the wait has lasted that long.
            QTimer::singleShot(kSettlingLimitMs, s->page, [this, s] {
                if (current_.get() != s || s->loading)
                    return;
                const QSize area = s->view->size();
                qWarning("the daily page is loaded before its view has settled at %dx%d, scale %.2f", area.width(),
                         area.height(), zoom_ * s->view->devicePixelRatioF());
                loadPage(s);
            });
        }
        layout_->activate();
        const QSize area = s->view->size();
        // The page's pixel ratio is the screen's own (a desktop scaled by its dpi) times the zoom.
        const double ratio = zoom_ * s->view->devicePixelRatioF();
        const bool settled = s->drawnRatio > 0 && std::abs(s->drawnWidth - area.width() / zoom_) <= 1 &&
            std::abs(s->drawnHeight - area.height() / zoom_) <= 1 && std::abs(s->drawnRatio - ratio) < 0.01;
        if (settled)
            loadPage(s);
    }

    // The empty page hands over to the page itself in its place: the page's history starts with
    // the page, and neither the engine's Back nor the page's own history.back() can reach the
    // empty page (a white area) again.
    void loadPage(Showing* s)
    {
        s->loading = true;
        QString address;
        for (const char c : s->address.toEncoded())
            address += QStringLiteral("\\x%1").arg(int(static_cast<unsigned char>(c)), 2, 16, QLatin1Char('0'));
        s->page->runJavaScript(QStringLiteral("location.replace('%1');").arg(address),
                               QWebEngineScript::ApplicationWorld);
    }

    bool wanted() const { return !wanted_ || wanted_(); }

    // Deleted from the event loop, never within a call of the engine (a box of the page may be
    // waiting below this one).
    void retire(std::unique_ptr<Showing> showing)
    {
        retired_.push_back(std::move(showing));
        dropRetiredLater();
    }

    void dropRetiredLater()
    {
        QTimer::singleShot(0, &guard_, [this] {
            retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                          [](const std::unique_ptr<Showing>& s) { return s->boxesOpen == 0; }),
                           retired_.end());
        });
    }

    // Only a chain that the program's own trust accepts for the host that presented it gets
    // through; every other certificate the engine refuses stays refused. The engine names the
    // request that met the certificate: a page's image or script from another server is that
    // server's, not the page's.
    void decide(Showing* showing, QWebEngineCertificateError error)
    {
        std::vector<std::string> chain;
        for (const QSslCertificate& certificate : error.certificateChain()) {
            const QByteArray der = certificate.toDer();
            chain.emplace_back(der.constData(), static_cast<size_t>(der.size()));
        }
        // As the certificate names it: an international domain name in its ASCII form.
        const std::string host = error.url().host(QUrl::FullyEncoded).toStdString();
        const CertificateDecision decision =
            check_ ? check_(error.isOverridable(), chain, host) : CertificateDecision{};
        if (decision.accepted) {
            error.acceptCertificate();
            return;
        }
        error.rejectCertificate();
        showing->refusals.emplace_back(error.url(), decision.reason);
    }

    // A page that failed at an address whose certificate was refused: its area says so and why,
    // in place of the engine's page for an unreachable site. The page shown then is the load that
    // counts. False when the failure is of another kind.
    bool showRefusal(Showing* showing)
    {
        const QUrl failed = showing->page->url();
        const auto refusal = std::find_if(showing->refusals.rbegin(), showing->refusals.rend(),
                                          [&failed](const auto& r) { return r.first == failed; });
        if (showing->showsRefusal || refusal == showing->refusals.rend())
            return false;
        showing->showsRefusal = true;
        const QString reason = refusal->second.isEmpty() ? QStringLiteral("憑證沒有通過驗證。") : refusal->second;
        // From the event loop, not within the engine's own report of the failure.
        QTimer::singleShot(0, showing->page,
                           [page = showing->page, html = refusalPage(failed, reason)] { page->setHtml(html); });
        return true;
    }

    QWidget* host_;
    QVBoxLayout* layout_ = nullptr;
    CertificateCheck check_;
    PageWanted wanted_;
    std::unique_ptr<Showing> current_;
    std::vector<std::unique_ptr<Showing>> retired_;
    QObject guard_;  // the deferred deletions end with the view
    // The page waits for its view to be on the screen.
    struct ShownWatch final : QObject {
        WebView* owner = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                QTimer::singleShot(0, &owner->guard_, [o = owner] {
                    if (o->current_ && !o->current_->loading) {
                        o->current_->page->setZoomFactor(o->zoom_);
                        o->loadWhenSettled(o->current_.get());
                    }
                });
            return false;
        }
    } shown_;
    QPointer<PageBox> box_;
    double zoom_ = 1.0;
    int finished_ = 0;
    bool succeeded_ = false;
};

void Page::javaScriptAlert(const QUrl&, const QString& message)
{
    owner_->runBox(showing_, BoxKind::Alert, message, {}, nullptr);
}

bool Page::javaScriptConfirm(const QUrl&, const QString& message)
{
    return owner_->runBox(showing_, BoxKind::Confirm, message, {}, nullptr);
}

bool Page::javaScriptPrompt(const QUrl&, const QString& message, const QString& value, QString* result)
{
    return owner_->runBox(showing_, BoxKind::Prompt, message, value, result);
}

void Page::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                    const QString& source)
{
    if (!showing_->loading && level == InfoMessageLevel) {
        owner_->settlingReport(showing_, message);
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
}

}  // namespace

BrowserView* TicketBrowserPlugin::createView(QWidget* parent, CertificateCheck check, PageWanted wanted)
{
    return new WebView(parent, std::move(check), std::move(wanted));
}
