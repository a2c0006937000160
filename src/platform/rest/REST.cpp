#include "platform/rest/REST.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <curl/curl.h>
#include <deque>
#include <iconv.h>
#include <map>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/rest/CurlLibrary.h"
#include "platform/rest/Trust.h"
#include "platform/threading/Threading.h"

namespace {

std::atomic<int> callsRunning{0};
int deliveryDepth = 0;  // UI thread only

// No reply the backend sends comes near this; a larger one (or one that unpacks to more) is
// refused as a failed exchange instead of exhausting the memory of the counter.
constexpr size_t kMaxReplyBytes = size_t(64) << 20;
// Room for a reply that a kept transfer holds on to for the next call.
constexpr size_t kKeptReplyRoom = size_t(64) << 10;

struct ReplyBody {
    std::string bytes;
    bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<ReplyBody*>(user);
    if (body->bytes.size() + size * count > kMaxReplyBytes) {
        body->tooLarge = true;
        return 0;  // ends the transfer
    }
    body->bytes.append(data, size * count);
    return size * count;
}

// A socket of the client's connections.
struct KeptSocket {
    curl_socket_t fd;
    bool used = false;  // has carried a request
    int localPort = 0;  // 0: not looked up yet
};

// What the transfer watches of its own requests. The wait for the reply starts once the
// connection stands (its secure channel included), right before the request goes out, and again
// for each hop of a redirect; connecting has a bound of its own.
struct RequestWatch {
    const plat::detail::CurlLibrary* api = nullptr;
    CURL* curl = nullptr;
    std::vector<KeptSocket>* sockets = nullptr;  // of the client's connections
    std::chrono::milliseconds limit{30000};
    std::optional<std::chrono::steady_clock::time_point> at;
    std::string reason;            // of the last status line: each response of a redirect chain has one
    bool requested = false;        // a request of this call has been started
    bool replyBegun = true;        // the last request started has its status line
    long sentBefore = 0;           // request bytes written before the last request started
    bool retried = false;          // libcurl has sent the request again once
    bool refusedRetry = false;     // and would have a second time, or after bytes were written
    bool staleConnection = false;  // the kept connection was closed by the server before any byte went out
};

// A kept connection the server has closed meanwhile: it has something to read (the secure
// channel's closing alert, or the end of the stream) before the next request goes out on it, which
// a server never sends otherwise. libcurl's own check takes a pending alert for a live connection.
bool closedByServer(const RequestWatch& watch, int localPort)
{
    if (!watch.sockets)
        return false;
    for (KeptSocket& kept : *watch.sockets) {
        if (!kept.localPort) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            if (getsockname(kept.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                continue;
            kept.localPort = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                           : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        }
        if (kept.localPort != localPort)
            continue;
        // A connection that carries its first request is new: what it has to read is the secure
        // channel's own set-up.
        const bool used = std::exchange(kept.used, true);
        if (!used)
            return false;
        char byte;
        const ssize_t got = recv(kept.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got >= 0)
            return true;  // a byte waits, or the end of the stream (which sets no errno)
        // Only a failed look sets errno: nothing to read yet is a live connection.
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
    return false;
}

std::function<void(int)> beforeConnectionCheck;  // UI thread only

// libcurl starts a request again on a new connection when a kept connection it reused gave no
// reply at all. That is safe only while not one byte of the request was written: a server that
// read it may have acted on it (a save) before the connection closed. A kept connection closed
// while idle is found out before it is used and never gets here.
int startRequest(void* user, char*, char*, int, int localPort)
{
    auto* watch = static_cast<RequestWatch*>(user);
    if (!watch->requested) {
        if (beforeConnectionCheck)
            beforeConnectionCheck(localPort);
        if (closedByServer(*watch, localPort)) {
            watch->staleConnection = true;  // nothing was sent: the call goes out again on a new connection
            return CURL_PREREQFUNC_ABORT;
        }
    }
    long sent = 0;
    watch->api->easy_getinfo(watch->curl, CURLINFO_REQUEST_SIZE, &sent);
    if (watch->requested && !watch->replyBegun) {
        if (watch->retried || sent != watch->sentBefore) {
            watch->refusedRetry = true;
            return CURL_PREREQFUNC_ABORT;
        }
        watch->retried = true;
    }
    watch->requested = true;
    watch->replyBegun = false;
    watch->sentBefore = sent;
    watch->at = std::chrono::steady_clock::now() + watch->limit;
    return CURL_PREREQFUNC_OK;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user)
{
    if (size * count >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        const std::string line(data, size * count);
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        std::string reason = second == std::string::npos ? std::string() : line.substr(second + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n'))
            reason.pop_back();
        auto* watch = static_cast<RequestWatch*>(user);
        watch->reason = reason;
        watch->replyBegun = true;
    }
    return size * count;
}

// Whole milliseconds until a point in time, rounded up; 0 once it has passed.
int64_t msUntil(std::chrono::steady_clock::time_point at)
{
    return std::max<int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now()).count());
}

// Milliseconds until the reply's deadline; none before the request has gone out.
std::optional<int64_t> untilDeadline(const RequestWatch& watch)
{
    return watch.at ? std::optional<int64_t>(msUntil(*watch.at)) : std::nullopt;
}
std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The character set a Content-Type names, in lower case; empty when it names none.
std::string charsetOf(const std::string& contentType)
{
    static constexpr char kKey[] = "charset=";
    const auto at = std::search(contentType.begin(), contentType.end(), kKey, kKey + 8,
                                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    if (at == contentType.end())
        return {};
    std::string charset(at + 8, std::find_if(at + 8, contentType.end(), [](char c) { return c == ';' || c == ' '; }));
    if (!charset.empty() && charset.front() == '"')
        charset = charset.substr(1, charset.size() > 2 ? charset.size() - 2 : 0);
    return lower(charset);
}

String decodeBody(const std::string& body, const std::string& contentType)
{
    const std::string charset = charsetOf(contentType);
    if (charset.empty() || charset == "utf-8" || charset == "utf8")
        return UTF8Decode(body);
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return UTF8Decode(body);  // an unknown character set: read it as UTF-8 rather than fail
    std::string in = body, out(body.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                break;
            ++inPtr, --inLeft;  // skip a byte the character set does not know
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return UTF8Decode(out);
}

// What one exchange sends; taken whole when the call starts.
struct Exchange {
    std::string url, body, userAgent, username, password;
    bool hasBody = false;
    int connectTimeoutMs = 3000, readTimeoutMs = 30000;
};

// How an exchange ended.
struct Outcome {
    bool answered = false;  // false: no reply (refused, unresolved, TLS failure, time-out)
    String failure;         // the transport's reason when not answered
    TRESTResponse::Reply reply;
};

struct Handlers {
    TRESTRequest::TCompletion completion;
    TRESTRequest::TCompletionWithError errorHandler;
};

// One call from its start to the end of its handlers; on the UI thread only. The handlers, and
// whatever they hold, are destroyed with it: delivered, failed or dropped.
struct Call {
    std::optional<Handlers> handlers;  // taken by the delivery
    TRESTResponse* response = nullptr;
    int generation = 0;  // of the windows the call was made for
    Outcome outcome;

    explicit Call(Handlers h) : handlers(std::move(h)) { ++callsRunning; }
    ~Call()
    {
        handlers.reset();
        --callsRunning;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
};

// One exchange on its easy handle, from the start of its call until its outcome is known. A
// transfer serves the client's later calls too (Shared keeps it with its handle): the handle
// points into it once, and a call sets only what differs from the call before.
struct Transfer {
    const plat::detail::CurlLibrary& api;
    CURL* const curl;
    Exchange ex;  // the handle points into it
    std::shared_ptr<Call> call;
    ReplyBody body;
    RequestWatch watch;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    bool resent = false;  // went out again after a kept connection turned out closed

    // On a handle that has what every call of the client has (Shared::newHandle).
    Transfer(const plat::detail::CurlLibrary& a, CURL* handle) : api(a), curl(handle)
    {
        api.easy_setopt(curl, CURLOPT_PRIVATE, this);
        api.easy_setopt(curl, CURLOPT_PREREQDATA, &watch);
        api.easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        api.easy_setopt(curl, CURLOPT_HEADERDATA, &watch);
        api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    }
    ~Transfer() { api.easy_cleanup(curl); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // What this call sends.
    void setUp(Exchange exchange, std::shared_ptr<Call> c, curl_slist* requestHeaders, std::vector<KeptSocket>* sockets)
    {
        const Exchange before = std::exchange(ex, std::move(exchange));
        call = std::move(c);
        startOver(sockets);
        api.easy_setopt(curl, CURLOPT_URL, ex.url.c_str());
        if (ex.hasBody) {
            api.easy_setopt(curl, CURLOPT_POSTFIELDS, ex.body.c_str());
            api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
        } else if (!fresh && before.hasBody) {
            api.easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
            api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        }
        if (!ex.hasBody && (fresh || before.hasBody))
            api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        if (fresh || requestHeaders != headers) {
            headers = requestHeaders;
            api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        }
        if (fresh || ex.username != before.username || ex.password != before.password) {
            const bool credentials = !ex.username.empty() || !ex.password.empty();
            api.easy_setopt(curl, CURLOPT_HTTPAUTH, credentials ? CURLAUTH_BASIC : CURLAUTH_NONE);
            api.easy_setopt(curl, CURLOPT_USERNAME, credentials ? ex.username.c_str() : nullptr);
            api.easy_setopt(curl, CURLOPT_PASSWORD, credentials ? ex.password.c_str() : nullptr);
        }
        if (fresh || ex.userAgent != before.userAgent)
            api.easy_setopt(curl, CURLOPT_USERAGENT, ex.userAgent.c_str());
        if (fresh || ex.connectTimeoutMs != before.connectTimeoutMs)
            api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ex.connectTimeoutMs));
        if (resent)
            api.easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
        resent = false;
        fresh = false;
    }

    // Ready to go out once more, on a new connection.
    void resetForResend()
    {
        startOver(watch.sockets);
        resent = true;
        api.easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    }

    Outcome outcome(CURLcode rc) const;

private:
    // Nothing sent or received yet; the room for a reply stays.
    void startOver(std::vector<KeptSocket>* sockets)
    {
        body.bytes.clear();
        body.tooLarge = false;
        watch = RequestWatch{};
        watch.api = &api;
        watch.curl = curl;
        watch.sockets = sockets;
        watch.limit = std::chrono::milliseconds(ex.readTimeoutMs);
        errorBuffer[0] = 0;
    }

    bool fresh = true;              // no call has set the handle yet
    curl_slist* headers = nullptr;  // the request headers the handle sends
};

Outcome Transfer::outcome(CURLcode rc) const
{
    Outcome result;
    if (rc == CURLE_OK) {
        long code = 0;
        char* contentType = nullptr;
        api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        api.easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
        result.answered = true;
        result.reply.statusCode = static_cast<int>(code);
        result.reply.statusText = UTF8Decode(watch.reason);
        result.reply.contentType = contentType ? UTF8Decode(contentType) : String();
        result.reply.content = decodeBody(body.bytes, contentType ? contentType : "");
    } else if (body.tooLarge) {
        result.failure = u"reply larger than " + IntToStr(static_cast<int64_t>(kMaxReplyBytes)) + u" bytes";
    } else if (watch.refusedRetry || watch.staleConnection) {
        result.failure = u"the connection closed before any reply; the request is not sent again";
    } else if (rc == CURLE_OPERATION_TIMEDOUT && !errorBuffer[0]) {
        result.failure = u"no reply within " + IntToStr(ex.readTimeoutMs) + u" ms";
    } else {
        result.failure = UTF8Decode(errorBuffer[0] ? errorBuffer : api.easy_strerror(rc));
    }
    return result;
}

void passOn(const TRESTRequest::TCompletionWithError& errorHandler, const Exception& failure)
{
    plat::runGuarded([&] { errorHandler(failure); });
}

// From the UI thread's event loop, never from inside libcurl.
void deliver(Call& call)
{
    if (!call.handlers)
        return;
    std::optional<Handlers> handlers = std::move(call.handlers);
    call.handlers.reset();
    Outcome& result = call.outcome;
    TRESTResponse* response = call.response;
    const bool completed = result.answered && result.reply.statusCode < 500;
    const String failure = completed ? String()
        : result.answered            ? IntToStr(result.reply.statusCode) + u" " + result.reply.statusText
                                     : result.failure;
    // Each handler sees its own reply; a handler nested in another's modal loop gives the outer
    // handler its reply back when it returns.
    struct Depth {
        TRESTResponse* response;
        bool nested = deliveryDepth > 0;
        TRESTResponse::Reply previous;
        Depth(TRESTResponse* r) : response(r)
        {
            if (nested && response)
                previous = response->reply();
            ++deliveryDepth;
        }
        ~Depth()
        {
            --deliveryDepth;
            if (nested && response)
                response->setReply(std::move(previous));
        }
    } depth(response);
    if (response)
        response->setReply(result.answered ? std::move(result.reply) : TRESTResponse::Reply{});
    if (completed) {
        if (handlers->completion && handlers->errorHandler) {
            try {
                handlers->completion();
            } catch (const Exception& e) {
                passOn(handlers->errorHandler, e);
            } catch (const std::exception& e) {
                passOn(handlers->errorHandler, Exception(UTF8Decode(e.what())));
            }
        } else if (handlers->completion) {
            // Nobody takes the failure over: it is shown like that of any other handler.
            plat::runGuarded(handlers->completion);
        }
    } else if (handlers->errorHandler) {
        passOn(handlers->errorHandler, ERESTException(failure));
    }
}

// From the event loop, for the windows the call was made for; never within the call that starts it.
void deliverLater(std::shared_ptr<Call> call)
{
    const int generation = call->generation;
    plat::postToUIThread([call = std::move(call)] { deliver(*call); }, generation);
}

}  // namespace

// A socket notifier that calls straight on, without a signal: one fires for every reply.
class SocketWatch : public QSocketNotifier {
public:
    SocketWatch(qintptr fd, Type type, std::function<void()> ready)
        : QSocketNotifier(fd, type), ready_(std::move(ready))
    {
    }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::SockAct)
            return QSocketNotifier::event(e);
        ready_();
        return true;
    }

private:
    std::function<void()> ready_;
};

// What a client keeps between its calls. Every transfer of the client runs on one multi handle,
// driven from the UI thread's event loop on non-blocking sockets (names are looked up on
// libcurl's own resolver thread), so a call costs no hand-over between threads and the UI thread
// never waits on the network. The multi handle keeps the connections (and their secure channels)
// open for the next call; the cookies and the TLS sessions are shared by the calls, and the
// trusted certificates are read once. On the UI thread only.
struct TRESTClient::Shared : std::enable_shared_from_this<TRESTClient::Shared> {
    using Clock = std::chrono::steady_clock;

    ~Shared()
    {
        if (!api)
            return;
        // Calls still running end here undelivered: the client they were made on is gone.
        for (auto& t : active)
            api->multi_remove_handle(multi, t->curl);
        active.clear();
        idleTransfers.clear();
        for (curl_slist* headers : {plainHeaders, bodyHeaders})
            if (headers)
                api->slist_free_all(headers);
        if (multi)
            api->multi_cleanup(multi);
        if (share)
            api->share_cleanup(share);
        if (trust)
            X509_STORE_free(trust);
        // Without the application object the toolkit's objects are left as they are. With it they
        // go from the event loop: the client may end within one of their own signals.
        if (QCoreApplication::instance()) {
            for (auto& [fd, watchers] : watched)
                for (QSocketNotifier* notifier : {watchers.read, watchers.write})
                    if (notifier) {
                        notifier->setEnabled(false);
                        notifier->deleteLater();
                    }
            for (WakeUp* wake : {libraryWake, deadlineWake})
                if (wake) {
                    wake->stop();
                    wake->deleteLater();
                }
        }
    }

    // Set up by the first call: the library is loaded only then. False when it could not be.
    bool start()
    {
        if (api)
            return usable;
        api = &plat::detail::curlLibrary();
        if (!api->loaded || !(share = api->share_init()) || !(multi = api->multi_init()))
            return false;
        for (curl_slist** headers : {&plainHeaders, &bodyHeaders}) {
            *headers = api->slist_append(*headers, "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,");
            *headers = api->slist_append(*headers, "Accept-Charset: utf-8, *;q=0.8");
            *headers = api->slist_append(*headers, "Expect:");
        }
        bodyHeaders = api->slist_append(bodyHeaders, "Content-Type: application/json");
        if (!plainHeaders || !bodyHeaders)
            return false;
        api->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        api->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        api->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Shared::watchSocket);
        api->multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        api->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Shared::setLibraryTimer);
        api->multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        libraryWake = new WakeUp([this] {
            if (!libraryDue)
                return;  // what it was set for has ended meanwhile
            if (Clock::now() < *libraryDue) {
                libraryWake->within(msUntil(*libraryDue));
                return;
            }
            libraryDue.reset();
            act(CURL_SOCKET_TIMEOUT, 0);
            deliverReady();
        });
        deadlineWake = new WakeUp([this] {
            settle();
            deliverReady();
        });
        trust = plat::newTrustStore();
        usable = true;
        return true;
    }

    // A transfer for a call: one an earlier call left, or a new one on a handle with what every
    // call of the client has set. Null when libcurl gives no handle.
    std::unique_ptr<Transfer> transfer(Exchange ex, std::shared_ptr<Call> call)
    {
        std::unique_ptr<Transfer> t;
        if (!idleTransfers.empty()) {
            t = std::move(idleTransfers.back());
            idleTransfers.pop_back();
        } else if (CURL* handle = newHandle()) {
            t = std::make_unique<Transfer>(*api, handle);
        } else {
            return nullptr;
        }
        curl_slist* headers = ex.hasBody ? bodyHeaders : plainHeaders;
        t->setUp(std::move(ex), std::move(call), headers, &sockets);
        return t;
    }

    CURL* newHandle()
    {
        CURL* curl = api->easy_init();
        if (!curl)
            return nullptr;
        api->easy_setopt(curl, CURLOPT_SHARE, share);
        // The certificates are read once, not by libcurl for each new connection.
        api->easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        api->easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        api->easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &Shared::useTrust);
        api->easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
        api->easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Shared::openSocket);
        api->easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
        api->easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Shared::closeSocket);
        api->easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
        api->easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);  // the reason phrase is shown
        api->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");                 // also when a body goes with it
        api->easy_setopt(curl, CURLOPT_PREREQFUNCTION, startRequest);
        api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        api->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        api->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        api->easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // set once: each setting adds a file to read
        api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
        api->easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
        return curl;
    }

    // The transfer goes out at once; its outcome is handed to the UI thread's event loop.
    void begin(std::unique_ptr<Transfer> t)
    {
        if (api->multi_add_handle(multi, t->curl) != CURLM_OK) {
            finish(std::move(t), CURLE_FAILED_INIT);
        } else {
            active.push_back(std::move(t));
            // Started now rather than on libcurl's timer: on a kept connection the request is
            // written before the caller goes on.
            act(CURL_SOCKET_TIMEOUT, 0);
        }
        // Whatever ended meanwhile (this call refused at once, another whose reply was waiting) is
        // handed over later: never within the call that starts it.
        while (!ready.empty()) {
            deliverLater(std::move(ready.front()));
            ready.pop_front();
        }
    }

private:
    struct Watchers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        bool idle = false;  // a kept connection between calls
    };

    // Lets libcurl work on what a socket is ready for (or on its timers), then settles the
    // transfers that ended. Nothing it calls runs a handler or an event loop: the handlers run
    // after it, from deliverReady.
    void act(curl_socket_t fd, int events)
    {
        int running = 0;
        api->multi_socket_action(multi, fd, events, &running);
        settle();
    }

    // Ends the transfers libcurl finished and those whose reply is overdue, and sets the timer for
    // the next reply deadline.
    void settle()
    {
        std::vector<std::pair<Transfer*, CURLcode>> ended;
        int left = 0;
        while (CURLMsg* message = api->multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE) {
                Transfer* t = nullptr;
                api->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
                ended.emplace_back(t, message->data.result);
            }
        for (const auto& t : active)
            if (const auto remaining = untilDeadline(t->watch); remaining && *remaining == 0)
                if (std::none_of(ended.begin(), ended.end(), [&](const auto& e) { return e.first == t.get(); }))
                    ended.emplace_back(t.get(), CURLE_OPERATION_TIMEDOUT);
        bool resend = false;
        for (auto [t, rc] : ended) {
            auto at = std::find_if(active.begin(), active.end(), [t = t](const auto& a) { return a.get() == t; });
            if (at == active.end())
                continue;
            std::unique_ptr<Transfer> transfer = std::move(*at);
            active.erase(at);
            api->multi_remove_handle(multi, transfer->curl);
            if (transfer->watch.staleConnection && !transfer->resent) {
                // Not a byte of it went out: it goes again, on a new connection.
                transfer->resetForResend();
                if (api->multi_add_handle(multi, transfer->curl) == CURLM_OK) {
                    active.push_back(std::move(transfer));
                    resend = true;
                    continue;
                }
            }
            finish(std::move(transfer), rc);
        }
        std::optional<int64_t> next;
        for (const auto& t : active)
            if (const auto remaining = untilDeadline(t->watch))
                next = std::min(next.value_or(*remaining), *remaining);
        if (next)
            deadlineWake->within(*next);
        if (resend)
            act(CURL_SOCKET_TIMEOUT, 0);
        // Every call into libcurl ends here: its timer is set once for all it asked meanwhile.
        if (libraryDue)
            libraryWake->within(msUntil(*libraryDue));
    }

    // The calls that ended go to their handlers, from the event loop: a handler may open a modal
    // dialog (whose loop goes on driving the other transfers and delivering their calls) and start
    // further calls. A call made for windows that are gone is dropped.
    void deliverReady()
    {
        const std::shared_ptr<Shared> self = shared_from_this();  // a handler may end the client
        while (!ready.empty()) {
            const std::shared_ptr<Call> call = std::move(ready.front());
            ready.pop_front();
            if (call->generation == plat::currentUIGeneration())
                deliver(*call);
        }
    }

    void finish(std::unique_ptr<Transfer> t, CURLcode rc)
    {
        std::shared_ptr<Call> call = std::move(t->call);
        call->outcome = t->outcome(rc);
        // The transfer serves a later call: a new one for each would cost more than the exchange.
        if (idleTransfers.size() < kIdleTransfers) {
            // Without what this call sent and received; the room for a reply stays unless large.
            if (t->body.bytes.capacity() > kKeptReplyRoom)
                t->body = ReplyBody{};
            t->ex.body = std::string();
            idleTransfers.push_back(std::move(t));
        }
        t.reset();
        ready.push_back(std::move(call));
    }

    // A connection of the client stays watched for reading while it waits for the next call, so
    // its notifier is not torn down and set up again for every call (each costs the event loop a
    // wake-up). Anything it reads while idle (the server closing it) only switches the watch off:
    // the next call finds the connection closed before a byte goes out.
    static int watchSocket(CURL*, curl_socket_t fd, int what, void* self, void*)
    {
        auto* shared = static_cast<Shared*>(self);
        const bool kept = std::any_of(shared->sockets.begin(), shared->sockets.end(),
                                      [fd](const KeptSocket& k) { return k.fd == fd; });
        if (what == CURL_POLL_REMOVE && !kept) {
            shared->unwatch(fd);  // closed by libcurl itself (its resolver's wake-up pair)
            return 0;
        }
        Watchers& watchers = shared->watched[fd];
        watchers.idle = what == CURL_POLL_REMOVE;
        if (!watchers.idle)
            shared->watch(fd, watchers.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        shared->watch(fd, watchers.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    void watch(curl_socket_t fd, QSocketNotifier*& notifier, QSocketNotifier::Type type, bool wanted)
    {
        if (!notifier && wanted)
            notifier = new SocketWatch(
                fd, type, [this, fd, events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT] {
                    socketReady(fd, events);
                });
        if (notifier && notifier->isEnabled() != wanted)
            notifier->setEnabled(wanted);
    }

    void socketReady(curl_socket_t fd, int events)
    {
        const auto at = watched.find(fd);
        if (at == watched.end())
            return;
        if (at->second.idle) {
            if (at->second.read)
                at->second.read->setEnabled(false);
            return;
        }
        act(fd, events);
        deliverReady();
    }

    // Before the socket is closed, so that its number can come again.
    void unwatch(curl_socket_t fd)
    {
        const auto at = watched.find(fd);
        if (at == watched.end())
            return;
        for (QSocketNotifier* notifier : {at->second.read, at->second.write})
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        watched.erase(at);
    }

    // Only noted here: the wake-up is set when libcurl has returned (at the end of settle).
    static int setLibraryTimer(CURLM*, long timeoutMs, void* self)
    {
        auto* shared = static_cast<Shared*>(self);
        if (timeoutMs < 0)
            shared->libraryDue.reset();
        else
            shared->libraryDue = Clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    // A single-shot timer that is moved only when a wake-up is wanted sooner than it is set for,
    // and never stopped: set and stopped anew for every call it would cost more than the rest of
    // the call's bookkeeping. Whoever it wakes checks what is due.
    class WakeUp : public QObject {
    public:
        explicit WakeUp(std::function<void()> wake) : wake_(std::move(wake)) { }
        void within(int64_t ms)
        {
            const auto wanted = Clock::now() + std::chrono::milliseconds(ms);
            if (timer_.isActive() && at_ <= wanted)
                return;
            at_ = wanted;
            timer_.start(static_cast<int>(std::min<int64_t>(ms, INT32_MAX)), Qt::PreciseTimer, this);
        }
        void stop() { timer_.stop(); }

    protected:
        void timerEvent(QTimerEvent* e) override
        {
            if (e->timerId() != timer_.timerId())
                return;
            timer_.stop();
            wake_();
        }

    private:
        std::function<void()> wake_;
        QBasicTimer timer_;
        Clock::time_point at_;
    };

    // The client's sockets, known so that a kept connection can be looked at before it is used.
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address)
    {
        const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd != CURL_SOCKET_BAD)
            static_cast<Shared*>(self)->sockets.push_back({fd});
        return fd;
    }
    static int closeSocket(void* self, curl_socket_t fd)
    {
        auto* shared = static_cast<Shared*>(self);
        std::erase_if(shared->sockets, [fd](const KeptSocket& kept) { return kept.fd == fd; });
        shared->unwatch(fd);
        return ::close(fd);
    }

    static CURLcode useTrust(CURL*, void* context, void* self)
    {
        X509_STORE* trust = static_cast<Shared*>(self)->trust;
        if (!trust)
            return CURLE_SSL_CACERT_BADFILE;
        // Peer verification stays on: only the store it verifies against is the kept one.
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), trust);
        return CURLE_OK;
    }

    const plat::detail::CurlLibrary* api = nullptr;
    bool usable = false;
    CURLSH* share = nullptr;
    CURLM* multi = nullptr;
    X509_STORE* trust = nullptr;
    std::vector<KeptSocket> sockets;
    std::vector<std::unique_ptr<Transfer>> active;
    static constexpr size_t kIdleTransfers = 4;
    std::vector<std::unique_ptr<Transfer>> idleTransfers;
    curl_slist* plainHeaders = nullptr;  // the request headers of a call without a body
    curl_slist* bodyHeaders = nullptr;   // and with one
    std::map<curl_socket_t, Watchers> watched;
    std::deque<std::shared_ptr<Call>> ready;      // ended, not yet handed to their handlers
    WakeUp* libraryWake = nullptr;                // libcurl's own timers (connecting, name lookup)
    WakeUp* deadlineWake = nullptr;               // the earliest reply deadline of the transfers
    std::optional<Clock::time_point> libraryDue;  // when libcurl wants to be called on its timers
};

TRESTClient::TRESTClient() { shared_ = std::make_shared<Shared>(); }

TRESTClient::~TRESTClient() = default;

void TRESTClient::SetBaseURL(const String& url)
{
    String u = Trim(url);
    if (!u.empty() && Pos(u"://", u) == 0)
        u = u"http://" + u;
    if (!u.empty() && u.back() == u'/')
        u.pop_back();
    baseURL_ = u;
}

String TRESTClient::BaseURL() const { return baseURL_; }

void TRESTResponse::setReply(Reply r)
{
    statusCode_ = r.statusCode;
    statusText_ = std::move(r.statusText);
    content_ = std::move(r.content);
    contentType_ = std::move(r.contentType);
}

void TRESTRequest::SetResource(const String& resource)
{
    resource_ = !resource.empty() && resource[0] == u'/' ? resource.substr(1) : resource;
}

void TRESTRequest::ClearBody()
{
    body_.clear();
    hasBody_ = false;
}

void TRESTRequest::AddBody(const TJSONObject* body, TRESTObjectOwnership)
{
    if (!body)
        return;
    body_ = body->ToJSON();
    hasBody_ = true;
}

int plat::runningCalls() { return callsRunning.load(); }

void plat::testing::setBeforeConnectionCheck(std::function<void(int localPort)> hook)
{
    beforeConnectionCheck = std::move(hook);
}

namespace {

// What every exchange made on the client has: its bounds and its user agent.
Exchange exchangeOn(const TRESTClient& client)
{
    Exchange ex;
    ex.connectTimeoutMs = client.ConnectTimeout;
    ex.readTimeoutMs = client.ReadTimeout;
    ex.userAgent = UTF8Encode(client.UserAgent);
    return ex;
}

// Starts the exchange of a call on the client's transfers; a call that cannot start fails from
// the event loop, as every other failure does.
void startCall(TRESTClient::Shared* client, Exchange ex, std::shared_ptr<Call> call)
{
    call->generation = plat::currentUIGeneration();
    const auto failAtOnce = [&call](const String& reason) {
        call->outcome.failure = reason;
        deliverLater(std::move(call));
    };
    if (!client)
        return failAtOnce(u"the request has no client");
    if (!client->start()) {
        const auto& api = plat::detail::curlLibrary();
        return failAtOnce(api.loaded ? u"libcurl could not be set up" : u"libcurl could not be loaded");
    }
    std::unique_ptr<Transfer> transfer = client->transfer(std::move(ex), call);
    if (!transfer)
        return failAtOnce(u"curl_easy_init failed");
    client->begin(std::move(transfer));
}

}  // namespace

void TRESTRequest::ExecuteAsync(TCompletion completion, bool synchronized, bool, TCompletionWithError errorHandler)
{
    // The system's state lives on the UI thread, and so does every handler of a call.
    if (!synchronized)
        throw Exception(u"TRESTRequest::ExecuteAsync: handlers run on the UI thread only (synchronized must be true)");
    // Everything the exchange needs is taken now, so a later call on this request cannot change
    // what this one sends.
    Exchange ex = Client ? exchangeOn(*Client) : Exchange{};
    const std::shared_ptr<TRESTClient::Shared> client = Client ? Client->shared() : nullptr;
    ex.url = UTF8Encode((Client ? Client->BaseURL() : String()) + u"/" + resource_);
    ex.body = UTF8Encode(body_);
    ex.hasBody = hasBody_;
    if (Client && Client->Authenticator) {
        ex.username = UTF8Encode(Client->Authenticator->Username);
        ex.password = UTF8Encode(Client->Authenticator->Password);
    }
    auto call = std::make_shared<Call>(Handlers{std::move(completion), std::move(errorHandler)});
    call->response = Response;
    startCall(client.get(), std::move(ex), std::move(call));
}
