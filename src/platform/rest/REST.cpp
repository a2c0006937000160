#include "platform/rest/REST.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <curl/curl.h>
#include <iconv.h>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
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

// What the transfer watches of its own requests. The wait for the reply starts once the
// connection stands (its secure channel included), right before the request goes out, and again
// for each hop of a redirect; connecting has a bound of its own.
struct KeptSocket {
    curl_socket_t fd;
    bool used = false;  // has carried a request
};

struct RequestWatch {
    const plat::detail::CurlLibrary* api = nullptr;
    CURL* curl = nullptr;
    std::vector<KeptSocket>* sockets = nullptr;  // of the client's kept connections; on the driving thread only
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
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(kept.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        const int port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                       : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (port != localPort)
            continue;
        // A connection that carries its first request is new: what it has to read is the secure
        // channel's own set-up.
        const bool used = std::exchange(kept.used, true);
        if (!used)
            return false;
        char byte;
        const ssize_t got = recv(kept.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    return false;
}

// libcurl starts a request again on a new connection when a kept connection it reused gave no
// reply at all. That is safe only while not one byte of the request was written: a server that
// read it may have acted on it (a save) before the connection closed. A kept connection closed
// while idle is found out before it is used and never gets here.
int startRequest(void* user, char*, char*, int, int localPort)
{
    auto* watch = static_cast<RequestWatch*>(user);
    if (!watch->requested && closedByServer(*watch, localPort)) {
        watch->staleConnection = true;  // nothing was sent: the call goes out again on a new connection
        return CURL_PREREQFUNC_ABORT;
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
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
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

// Milliseconds until the reply's deadline; 0 once it has passed.
std::optional<int64_t> untilDeadline(const RequestWatch& watch)
{
    if (!watch.at)
        return std::nullopt;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*watch.at - std::chrono::steady_clock::now());
    return std::max<int64_t>(0, remaining.count());
}

// One exchange on its easy handle, set up on the calling thread.
struct Transfer {
    const plat::detail::CurlLibrary& api;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    ReplyBody body;
    RequestWatch watch;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURLcode rc = CURLE_OK;
    bool done = false;  // guarded by the engine's mutex

    explicit Transfer(const plat::detail::CurlLibrary& a) : api(a) { }
    ~Transfer()
    {
        if (headers)
            api.slist_free_all(headers);
        if (curl)
            api.easy_cleanup(curl);
    }
};

// Runs the transfer on a multi handle of its own until it ends or the reply's deadline passes.
CURLcode performAlone(Transfer& t)
{
    const auto& api = t.api;
    CURLM* multi = api.multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    api.multi_add_handle(multi, t.curl);
    CURLcode rc = CURLE_OK;
    for (;;) {
        int running = 0;
        if (api.multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (!running) {
            int left = 0;
            while (CURLMsg* message = api.multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == t.curl)
                    rc = message->data.result;
            break;
        }
        int waitMs = 1000;
        if (const auto remaining = untilDeadline(t.watch)) {
            if (*remaining == 0) {
                rc = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            waitMs = static_cast<int>(std::min<int64_t>(waitMs, *remaining));
        }
        api.multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    api.multi_remove_handle(multi, t.curl);
    api.multi_cleanup(multi);
    return rc;
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

String decodeBody(const std::string& body, const std::string& contentType)
{
    std::string type = lower(contentType);
    size_t at = type.find("charset=");
    std::string charset = at == std::string::npos ? "utf-8" : type.substr(at + 8);
    size_t end = charset.find_first_of("; ");
    if (end != std::string::npos)
        charset = charset.substr(0, end);
    if (!charset.empty() && charset.front() == '"')
        charset = charset.substr(1, charset.size() > 2 ? charset.size() - 2 : 0);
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

}  // namespace

// What a client keeps between its calls: every transfer of the client runs on one multi handle,
// which keeps the connections (and their secure channels) open for the next call; the cookies and
// the TLS sessions are shared by the calls, and the trusted certificates are read once. The calls'
// own threads run the transfers and deliver their replies as before.
struct TRESTClient::Shared {
    ~Shared()
    {
        if (multi)
            api->multi_cleanup(multi);
        if (share)
            api->share_cleanup(share);
        if (trust)
            X509_STORE_free(trust);
    }

    // Started by the first call, on its thread: the library is loaded only then. False when it
    // could not be.
    bool start()
    {
        std::call_once(started, [this] {
            api = &plat::detail::curlLibrary();
            if (!api->loaded || !(share = api->share_init()) || !(multi = api->multi_init()))
                return;
            api->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            api->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            api->share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
            api->share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
            api->share_setopt(share, CURLSHOPT_USERDATA, this);
            trust = loadTrust();
            ready = true;
        });
        return ready;
    }

    void setUp(Transfer& t)
    {
        api->easy_setopt(t.curl, CURLOPT_SHARE, share);
        // The certificates are read here once, not by libcurl for each new connection.
        api->easy_setopt(t.curl, CURLOPT_CAINFO, nullptr);
        api->easy_setopt(t.curl, CURLOPT_CAPATH, nullptr);
        api->easy_setopt(t.curl, CURLOPT_SSL_CTX_FUNCTION, &Shared::useTrust);
        api->easy_setopt(t.curl, CURLOPT_SSL_CTX_DATA, this);
        api->easy_setopt(t.curl, CURLOPT_OPENSOCKETFUNCTION, &Shared::openSocket);
        api->easy_setopt(t.curl, CURLOPT_OPENSOCKETDATA, this);
        api->easy_setopt(t.curl, CURLOPT_CLOSESOCKETFUNCTION, &Shared::closeSocket);
        api->easy_setopt(t.curl, CURLOPT_CLOSESOCKETDATA, this);
        t.watch.sockets = &sockets;
    }

    // Runs the transfer to its end. One calling thread at a time drives the multi handle, for its
    // own transfer and for those of the others meanwhile; the others wait, and one of them takes
    // over when the driving thread's transfer has ended. A lone call thus runs on its own thread.
    void perform(Transfer& t)
    {
        std::unique_lock<std::mutex> lock(mutex);
        incoming.push_back(&t);
        while (!t.done) {
            if (!driving) {
                driving = true;
                lock.unlock();
                drive(t);
                lock.lock();
                driving = false;
                finished.notify_all();  // a waiting call takes over
            } else {
                lock.unlock();
                api->multi_wakeup(multi);  // the driving thread takes the new transfer in
                lock.lock();
                finished.wait(lock, [&t, this] { return t.done || !driving; });
            }
        }
    }

private:
    static X509_STORE* loadTrust()
    {
        X509_STORE* store = X509_STORE_new();
        if (!store)
            return nullptr;
        // As libcurl sets up its own store: an intermediate of the trusted file may end the chain.
        X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
        const plat::TrustedAuthorities trusted = plat::trustedAuthorities();
        if (!trusted.file.empty())
            X509_STORE_load_file(store, trusted.file.c_str());
        // The folder is looked up by name as a chain needs it, never read whole.
        if (!trusted.folder.empty())
            X509_STORE_load_path(store, trusted.folder.c_str());
        return store;
    }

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
        auto& sockets = static_cast<Shared*>(self)->sockets;
        std::erase_if(sockets, [fd](const KeptSocket& kept) { return kept.fd == fd; });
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

    void drive(Transfer& mine)
    {
        auto complete = [&](Transfer* t, CURLcode rc) {
            api->multi_remove_handle(multi, t->curl);
            active.erase(std::find(active.begin(), active.end(), t));
            {
                std::lock_guard<std::mutex> lock(mutex);
                t->rc = rc;
                t->done = true;
            }
            finished.notify_all();
        };
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (Transfer* t : incoming) {
                    api->multi_add_handle(multi, t->curl);
                    active.push_back(t);
                }
                incoming.clear();
            }
            int running = 0;
            if (api->multi_perform(multi, &running) != CURLM_OK)
                while (!active.empty())
                    complete(active.front(), CURLE_FAILED_INIT);
            std::vector<std::pair<Transfer*, CURLcode>> ended;
            int left = 0;
            while (CURLMsg* message = api->multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE)
                    for (Transfer* t : active)
                        if (t->curl == message->easy_handle)
                            ended.emplace_back(t, message->data.result);
            for (auto [t, rc] : ended)
                complete(t, rc);
            int waitMs = 1000;
            for (size_t i = 0; i < active.size();) {
                const auto remaining = untilDeadline(active[i]->watch);
                if (remaining && *remaining == 0) {
                    complete(active[i], CURLE_OPERATION_TIMEDOUT);
                    continue;
                }
                if (remaining)
                    waitMs = static_cast<int>(std::min<int64_t>(waitMs, *remaining));
                ++i;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (mine.done)
                    return;
            }
            api->multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Shared*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); }

    const plat::detail::CurlLibrary* api = nullptr;
    std::once_flag started;
    CURLSH* share = nullptr;
    CURLM* multi = nullptr;
    X509_STORE* trust = nullptr;
    std::vector<KeptSocket> sockets;  // on the driving thread only
    std::mutex locks[CURL_LOCK_DATA_LAST];
    bool ready = false;
    std::vector<Transfer*> active;  // on the driving thread only
    std::mutex mutex;               // guards what follows and the transfers' done flags
    std::condition_variable finished;
    std::vector<Transfer*> incoming;
    bool driving = false;  // a call's thread drives the multi handle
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

void TRESTResponse::setReply(const Reply& r)
{
    statusCode_ = r.statusCode;
    statusText_ = r.statusText;
    content_ = r.content;
    contentType_ = r.contentType;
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

plat::HttpResult plat::performExchange(const HttpExchange& ex, const std::shared_ptr<TRESTClient::Shared>& shared)
{
    HttpResult result;
    const auto& api = plat::detail::curlLibrary();
    Transfer t(api);
    t.curl = api.loaded ? api.easy_init() : nullptr;
    if (!t.curl) {
        result.failure = api.loaded ? u"curl_easy_init failed" : u"libcurl could not be loaded";
        return result;
    }
    CURL* curl = t.curl;
    t.headers = api.slist_append(t.headers, "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,");
    t.headers = api.slist_append(t.headers, "Accept-Charset: utf-8, *;q=0.8");
    t.headers = api.slist_append(t.headers, "Expect:");
    if (ex.hasBody)
        t.headers = api.slist_append(t.headers, "Content-Type: application/json");

    api.easy_setopt(curl, CURLOPT_URL, ex.url.c_str());
    api.easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);  // the reason phrase is shown
    api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    if (ex.hasBody) {
        api.easy_setopt(curl, CURLOPT_POSTFIELDS, ex.body.c_str());
        api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
    } else {
        api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, t.headers);
    if (!ex.username.empty() || !ex.password.empty()) {
        api.easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        api.easy_setopt(curl, CURLOPT_USERNAME, ex.username.c_str());
        api.easy_setopt(curl, CURLOPT_PASSWORD, ex.password.c_str());
    }
    api.easy_setopt(curl, CURLOPT_USERAGENT, ex.userAgent.c_str());
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ex.connectTimeoutMs));
    t.watch.api = &api;
    t.watch.curl = curl;
    t.watch.limit = std::chrono::milliseconds(ex.readTimeoutMs);
    api.easy_setopt(curl, CURLOPT_PREREQFUNCTION, startRequest);
    api.easy_setopt(curl, CURLOPT_PREREQDATA, &t.watch);
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl does not read SSL_CERT_FILE itself; the demo and the tests trust their own CA so.
    // The embedded browser trusts the same authorities (Trust.h).
    if (const std::string caFile = plat::trustedAuthorities().file; !caFile.empty())
        api.easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &t.body);
    api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    api.easy_setopt(curl, CURLOPT_HEADERDATA, &t.watch);
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, t.errorBuffer);

    const bool kept = shared && shared->start();
    if (kept)
        shared->setUp(t);
    std::vector<KeptSocket>* const sockets = t.watch.sockets;
    for (int attempt = 0;; ++attempt) {
        if (kept)
            shared->perform(t);
        else
            t.rc = performAlone(t);
        if (!t.watch.staleConnection || attempt > 0)
            break;
        t.watch = RequestWatch{};
        t.watch.api = &api;
        t.watch.curl = curl;
        t.watch.sockets = kept ? sockets : nullptr;
        t.watch.limit = std::chrono::milliseconds(ex.readTimeoutMs);
        t.body = ReplyBody{};
        t.errorBuffer[0] = 0;
        t.done = false;
        api.easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    }
    const CURLcode rc = t.rc;
    if (rc == CURLE_OK) {
        long code = 0;
        char* contentType = nullptr;
        api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        api.easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
        result.answered = true;
        result.reply.statusCode = static_cast<int>(code);
        result.reply.statusText = UTF8Decode(t.watch.reason);
        result.reply.contentType = contentType ? UTF8Decode(contentType) : String();
        result.reply.content = decodeBody(t.body.bytes, contentType ? contentType : "");
    } else if (t.body.tooLarge) {
        result.failure = u"reply larger than " + IntToStr(static_cast<int64_t>(kMaxReplyBytes)) + u" bytes";
    } else if (t.watch.refusedRetry || t.watch.staleConnection) {
        result.failure = u"the connection closed before any reply; the request is not sent again";
    } else if (rc == CURLE_OPERATION_TIMEDOUT && !t.errorBuffer[0]) {
        result.failure = u"no reply within " + IntToStr(ex.readTimeoutMs) + u" ms";
    } else {
        result.failure = UTF8Decode(t.errorBuffer[0] ? t.errorBuffer : api.easy_strerror(rc));
    }
    return result;
}

namespace {

struct Handlers {
    TRESTRequest::TCompletion completion;
    TRESTRequest::TCompletionWithError errorHandler;
};

// One call between its worker and the UI thread. The handlers, and whatever they hold, belong to
// the UI thread: they run there and are destroyed there, also when the call is dropped.
struct Call {
    TRESTResponse* response = nullptr;
    plat::HttpResult result;  // written by the worker before it hands the call over

    explicit Call(std::unique_ptr<Handlers> h) : handlers(std::move(h)) { }
    // The first taker gets the handlers: the delivery on the UI thread, or else the worker that
    // hands them back undelivered.
    std::unique_ptr<Handlers> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(handlers);
    }

private:
    std::mutex mutex;
    std::unique_ptr<Handlers> handlers;
};

void passOn(const TRESTRequest::TCompletionWithError& errorHandler, const Exception& failure)
{
    plat::runGuarded([&] { errorHandler(failure); });
}

// On the UI thread.
void deliver(Call& call)
{
    const std::unique_ptr<Handlers> handlers = call.take();
    if (!handlers)
        return;
    const plat::HttpResult& result = call.result;
    TRESTResponse* response = call.response;
    // Each handler sees its own reply; a handler nested in another's modal loop gives the outer
    // handler its reply back when it returns.
    struct Depth {
        TRESTResponse* response;
        bool nested = deliveryDepth > 0;
        TRESTResponse::Reply previous = response ? response->reply() : TRESTResponse::Reply{};
        Depth(TRESTResponse* r) : response(r) { ++deliveryDepth; }
        ~Depth()
        {
            --deliveryDepth;
            if (nested && response)
                response->setReply(previous);
        }
    } depth(response);
    if (response)
        response->setReply(result.answered ? result.reply : TRESTResponse::Reply{});
    if (result.answered && result.reply.statusCode < 500) {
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
        passOn(handlers->errorHandler,
               ERESTException(result.answered ? IntToStr(result.reply.statusCode) + u" " + result.reply.statusText
                                              : result.failure));
    }
}

}  // namespace

void TRESTRequest::ExecuteAsync(TCompletion completion, bool synchronized, bool, TCompletionWithError errorHandler)
{
    // The system's state lives on the UI thread, and so does every handler of a call.
    if (!synchronized)
        throw Exception(u"TRESTRequest::ExecuteAsync: handlers run on the UI thread only (synchronized must be true)");
    // Everything the worker needs is taken now, so a later call on this request cannot change
    // what this one sends.
    plat::HttpExchange ex;
    ex.url = UTF8Encode((Client ? Client->BaseURL() : String()) + u"/" + resource_);
    ex.body = UTF8Encode(body_);
    ex.hasBody = hasBody_;
    if (Client) {
        ex.connectTimeoutMs = Client->ConnectTimeout;
        ex.readTimeoutMs = Client->ReadTimeout;
        ex.userAgent = UTF8Encode(Client->UserAgent);
        if (Client->Authenticator) {
            ex.username = UTF8Encode(Client->Authenticator->Username);
            ex.password = UTF8Encode(Client->Authenticator->Password);
        }
    }
    auto shared = Client ? Client->shared() : nullptr;
    auto call =
        std::make_shared<Call>(std::make_unique<Handlers>(Handlers{std::move(completion), std::move(errorHandler)}));
    call->response = Response;
    ++callsRunning;

    std::thread([ex, shared, call, generation = plat::currentUIGeneration()]() {
        plat::adoptUIGeneration(generation);
        call->result = plat::performExchange(ex, shared);
        TThread::Synchronize([call] { deliver(*call); });
        // Not delivered (the windows it was for are gone, or the program ends): the handlers
        // still go back to the UI thread to be destroyed.
        if (std::unique_ptr<Handlers> undelivered = call->take())
            plat::releaseOnUIThread(std::shared_ptr<Handlers>(std::move(undelivered)));
        --callsRunning;
    }).detach();
}
