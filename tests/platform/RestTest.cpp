#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BackendSimCertificates.h"
#include "BackendSimulator.h"
#include "platform/rest/REST.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Testing.h"

namespace {

// The client, request and response as the data module wires them, against the simulator.
class RestClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1);
        client.SetBaseURL(UTF8Decode("https://" + sim.host() + "/kovent/rest/"));
        client.UserAgent = u"ticket-counter/test";
        auth.Username = u"DB";
        auth.Password = u"movrel";
        client.Authenticator = &auth;
        request.Client = &client;
        request.Response = &response;
    }
    void TearDown() override
    {
        sim.releaseHeldRequests();
        EXPECT_TRUE(plat::testing::waitUntil([] { return plat::runningCalls() == 0; }, 10000));
    }

    struct Outcome {
        bool done = false, completed = false, failed = false;
        int status = 0;
        String text, content, failure;
    };

    // A backend that closes a kept connection after a second of idleness.
    static BackendSimOptions idleClosing()
    {
        BackendSimOptions options;
        options.idleTimeoutSeconds = 1;
        return options;
    }
    // The client made to call that backend, with one call done and its connection since closed
    // by the backend.
    void useWithAConnectionItClosed(BackendSimulator& closing)
    {
        setenv("SSL_CERT_FILE", closing.caFile().c_str(), 1);
        client.SetBaseURL(UTF8Decode(closing.baseUrl()));
        ASSERT_TRUE(call(u"getMenu.php?mySite=71").completed);
        ASSERT_TRUE(closing.waitForClosedConnections(1, 10000));
    }

    // Starts a call and waits for its handler.
    Outcome call(const String& resource, const TJSONObject* body = nullptr, int timeoutMs = 10000)
    {
        auto outcome = std::make_shared<Outcome>();
        request.SetResource(resource);
        request.Params.Clear();
        request.ClearBody();
        if (body)
            request.AddBody(body);
        request.ExecuteAsync(
            [this, outcome] {
                outcome->done = outcome->completed = true;
                outcome->status = response.StatusCode();
                outcome->text = response.StatusText();
                outcome->content = response.Content();
            },
            true, true,
            [outcome](const Exception& e) {
                outcome->done = outcome->failed = true;
                outcome->failure = e.Message();
            });
        EXPECT_TRUE(plat::testing::waitUntil([outcome] { return outcome->done; }, timeoutMs));
        return *outcome;
    }

    BackendSimulator sim;
    TRESTClient client;
    THTTPBasicAuthenticator auth;
    TRESTRequest request;
    TRESTResponse response;
};

TEST(RestBaseAddress, StoredWithoutFinalSlash)
{
    TRESTClient c;
    c.SetBaseURL(u" https://127.0.0.1:8443/kovent/rest/ ");
    EXPECT_EQ(c.BaseURL(), u"https://127.0.0.1:8443/kovent/rest");
    c.SetBaseURL(u"127.0.0.1/kovent/rest/");
    EXPECT_EQ(c.BaseURL(), u"http://127.0.0.1/kovent/rest");
}

TEST_F(RestClientTest, SendsAGetWithTheExactBodyHeadersAndCredentials)
{
    TJSONObject body;
    body.AddPair(u"myUID", u"a/b\t台");
    body.AddPair(u"n", std::make_unique<TJSONNumber>(int64_t(5)));
    request.SetResource(u"/checkLogin.php");
    Outcome o = call(u"/checkLogin.php", &body);
    ASSERT_TRUE(o.completed);
    auto log = sim.requests("checkLogin.php");
    ASSERT_EQ(log.size(), 1u);
    const SimRequest& r = log[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.rawPath, "/kovent/rest/checkLogin.php");
    EXPECT_EQ(r.body, R"({"myUID":"a\/b\t\u53F0","n":5})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.header("Authorization"), "Basic REI6bW92cmVs");  // DB:movrel
    EXPECT_EQ(r.header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(r.header("Accept-Charset"), "utf-8, *;q=0.8");
    EXPECT_EQ(r.header("User-Agent"), "ticket-counter/test");
}

TEST_F(RestClientTest, QueryTextIsSentAsItStandsAndNoBodyWithoutOne)
{
    call(u"getMenu.php?mySite=7x");
    auto log = sim.requests("getMenu.php");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rawPath, "/kovent/rest/getMenu.php?mySite=7x");
    EXPECT_EQ(log[0].body, "");
    EXPECT_EQ(log[0].header("Content-Type"), "");
}

TEST_F(RestClientTest, BodyIsTakenWhenAttached)
{
    TJSONObject invoice;
    invoice.AddPair(u"InvNo", u"QQ1");
    request.SetResource(u"checkLogin.php");
    request.ClearBody();
    request.AddBody(&invoice);
    invoice.AddPair(u"late", u"x");
    bool done = false;
    request.ExecuteAsync([&] { done = true; }, true, true, [&](const Exception&) { done = true; });
    ASSERT_TRUE(plat::testing::waitUntil([&] { return done; }));
    EXPECT_EQ(sim.requests("checkLogin.php").at(0).body, R"({"InvNo":"QQ1"})");
}

TEST_F(RestClientTest, StatusRouting)
{
    struct Case {
        int status;
        std::string reason;
        bool completion;
    } cases[] = {{200, "", true}, {404, "Not Found", true}, {404, "No Such Page", true},
                 {201, "", true}, {500, "", false},         {503, "", false}};
    for (const auto& c : cases) {
        SimOverride o;
        o.status = c.status;
        o.reason = c.reason;
        o.body = "{}";
        sim.setOverride("getInvNo.php", o);
        Outcome out = call(u"getInvNo.php?site=71");
        EXPECT_EQ(out.completed, c.completion) << c.status;
        if (c.completion) {
            EXPECT_EQ(out.status, c.status);
            if (!c.reason.empty()) {
                EXPECT_EQ(out.text, UTF8Decode(c.reason));
            }
        }
    }
}

TEST_F(RestClientTest, NoAnswerAndDroppedConnectionGoToTheErrorHandler)
{
    client.ReadTimeout = 300;  // short only for the test
    SimOverride hold;
    hold.noAnswer = true;
    sim.setOverride("getMenu.php", hold);
    EXPECT_TRUE(call(u"getMenu.php?mySite=71").failed);
    SimOverride drop;
    drop.dropConnection = true;
    sim.setOverride("getMenu.php", drop);
    EXPECT_TRUE(call(u"getMenu.php?mySite=71").failed);
    client.SetBaseURL(u"https://127.0.0.1:1/kovent/rest/");  // nothing listens there
    EXPECT_TRUE(call(u"getMenu.php?mySite=71").failed);
}

// Connecting and waiting for the reply have bounds of their own: the wait for the reply starts
// once the connection stands, and the connect bound lends it nothing. (Short bounds only for the
// test; the same fields hold the real ones.)
TEST_F(RestClientTest, ConnectAndReplyAreBoundedSeparately)
{
    struct Case {
        int connectMs, replyMs, delayMs;
        bool answered;
    } cases[] = {
        {2000, 600, 1500, false},  // within connect + reply, but past the reply's own bound
        {2000, 1500, 300, true},
        {200, 2000, 1000, true},  // a reply slower than the connect bound still counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connectMs << "/" << c.replyMs << "/" << c.delayMs);
        client.ConnectTimeout = c.connectMs;
        client.ReadTimeout = c.replyMs;
        sim.setOverride("getMenu.php", simDelayed(c.delayMs));
        const Outcome out = call(u"getMenu.php?mySite=71");
        EXPECT_EQ(out.completed, c.answered);
        EXPECT_EQ(out.failed, !c.answered) << UTF8Encode(out.failure);
        sim.releaseHeldRequests();
    }
}

// A listener on 127.0.0.1 that never accepts: the connection stands for the kernel, and the
// secure channel's set-up never gets an answer, so only the connect bound ends a call to it.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The bounds are read at each call: a change after the client's first call, whose transfer the
// client keeps for the next, applies to that next call. Each call is waited for well past its own
// bound and well short of the bound it had before.
TEST_F(RestClientTest, BoundsChangedAfterTheFirstCallApplyToTheNext)
{
    ASSERT_TRUE(call(u"getMenu.php?mySite=71").completed);  // connect 3000 ms, reply 30000 ms

    client.ReadTimeout = 300;
    sim.setOverride("getMenu.php", simDelayed(2000));
    const Outcome tightened = call(u"getMenu.php?mySite=71", nullptr, 1500);
    EXPECT_TRUE(tightened.failed) << "a reply bound lowered to 300 ms";
    sim.releaseHeldRequests();

    client.ReadTimeout = 3000;
    sim.setOverride("getMenu.php", simDelayed(800));
    EXPECT_TRUE(call(u"getMenu.php?mySite=71").completed) << "a reply bound raised again to 3000 ms";
    sim.clearOverride("getMenu.php");

    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    client.ConnectTimeout = 300;
    client.SetBaseURL(UTF8Decode("https://127.0.0.1:" + std::to_string(silent.port()) + "/kovent/rest/"));
    const Outcome unanswered = call(u"getMenu.php?mySite=71", nullptr, 2000);
    EXPECT_TRUE(unanswered.failed) << "a connect bound lowered to 300 ms";
}

TEST(RestTimeouts, TheClientConnectsWithinThreeSecondsAndWaitsThirtyForTheReply)
{
    TRESTClient client;
    EXPECT_EQ(client.ConnectTimeout, 3000);
    EXPECT_EQ(client.ReadTimeout, 30000);
}

TEST_F(RestClientTest, GzipAndCharsetAreDecoded)
{
    SimOverride z;
    z.body = UTF8Encode(u"{\"t\":\"紅茶\"}");
    z.gzip = true;
    sim.setOverride("getMenu.php", z);
    EXPECT_EQ(call(u"getMenu.php?mySite=71").content, u"{\"t\":\"紅茶\"}");
    SimOverride big5;
    big5.body = "{\"t\":\"\xAC\xF5\xAF\xF9\"}";  // 紅茶 in Big5
    big5.contentType = "application/json; charset=big5";
    sim.setOverride("getMenu.php", big5);
    EXPECT_EQ(call(u"getMenu.php?mySite=71").content, u"{\"t\":\"紅茶\"}");
}

TEST_F(RestClientTest, ExceptionInCompletionGoesToTheErrorHandler)
{
    String failure;
    bool done = false;
    request.SetResource(u"getInvNo.php?site=71");
    request.ClearBody();
    request.ExecuteAsync([] { throw Exception(u"boom"); }, true, true,
                         [&](const Exception& e) {
                             failure = e.Message();
                             done = true;
                         });
    ASSERT_TRUE(plat::testing::waitUntil([&] { return done; }));
    EXPECT_EQ(failure, u"boom");
}

TEST_F(RestClientTest, OverlappingCallsEachSeeTheirOwnReply)
{
    SimOverride slow;
    slow.delayMs = 300;
    slow.body = R"({"which":"slow"})";
    sim.setOverride("getMenu.php", slow);
    SimOverride fast;
    fast.body = R"({"which":"fast"})";
    sim.setOverride("getInvNo.php", fast);
    String first, second;
    request.SetResource(u"getMenu.php?mySite=71");
    request.ClearBody();
    request.ExecuteAsync([&] { first = response.Content(); });
    request.SetResource(u"getInvNo.php?site=71");  // changes the shared request while the first runs
    request.ExecuteAsync([&] { second = response.Content(); });
    ASSERT_TRUE(plat::testing::waitUntil([&] { return !first.empty() && !second.empty(); }));
    EXPECT_EQ(first, u"{\"which\":\"slow\"}");
    EXPECT_EQ(second, u"{\"which\":\"fast\"}");
}

TEST_F(RestClientTest, HostileRepliesNeitherExhaustMemoryNorBreakTheText)
{
    const std::string huge((size_t(64) << 20) + 1, ' ');
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
        bool gzip;
        bool completed;
        String content;
    } cases[] = {
        {"larger than any reply", huge, "application/json", false, false, u""},
        {"packed small, unpacks too large", huge, "application/json", true, false, u""},
        {"invalid UTF-8", "{\"a\":\"\xFF\xC3\"}", "application/json; charset=utf-8", false, true,
         u"{\"a\":\"\uFFFD\uFFFD\"}"},
        {"unknown character set", "{\"a\":\"\xE5\x8F\xB0\"}", "application/json; charset=x-nonesuch", false, true,
         u"{\"a\":\"台\"}"},
        {"Big5 cut in the middle of a character", "{\"a\":1}\xAC", "application/json; charset=big5", false, true,
         u"{\"a\":1}"},
    };
    for (const auto& c : cases) {
        SimOverride o;
        o.body = c.body;
        o.contentType = c.contentType;
        o.gzip = c.gzip;
        sim.setOverride("getMenu.php", o);
        Outcome out = call(u"getMenu.php?mySite=71", nullptr, 30000);
        EXPECT_EQ(out.completed, c.completed) << c.what;
        EXPECT_EQ(out.failed, !c.completed) << c.what;
        if (c.completed) {
            EXPECT_EQ(out.content, c.content) << c.what;
        }
    }
}

TEST_F(RestClientTest, WrongCredentialsReachTheCompletionHandler)
{
    auth.Password = u"wrong";
    Outcome o = call(u"getMenu.php?mySite=71");
    EXPECT_TRUE(o.completed);
    EXPECT_EQ(o.status, 401);
}

TEST_F(RestClientTest, ExceptionInCompletionWithoutErrorHandlerIsShownInTheExceptionBox)
{
    struct Case {
        const char* what;
        std::function<void()> completion;
        String shown;
    } cases[] = {
        {"the platform's exception", [] { throw Exception(u"boom"); }, u"boom"},
        {"a standard exception", [] { throw std::runtime_error("bang"); }, u"bang"},
    };
    request.SetResource(u"getInvNo.php?site=71");
    request.ClearBody();
    for (const auto& c : cases) {
        plat::testing::clearBoxes();
        request.ExecuteAsync(c.completion);
        ASSERT_TRUE(plat::testing::waitUntil([] { return plat::runningCalls() == 0; })) << c.what;
        const auto boxes = plat::testing::boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].kind, plat::testing::BoxKind::Exception) << c.what;
        EXPECT_EQ(boxes[0].text, c.shown) << c.what;
    }
}

TEST_F(RestClientTest, HandlersRunOnlyOnTheUIThread)
{
    request.SetResource(u"getInvNo.php?site=71");
    request.ClearBody();
    std::atomic<bool> ran{false};
    EXPECT_THROW(request.ExecuteAsync([&] { ran = true; }, false), Exception);
    EXPECT_EQ(plat::runningCalls(), 0);
    bool sent = false;
    request.ExecuteAsync([&] { sent = true; });  // the request is still usable
    ASSERT_TRUE(plat::testing::waitUntil([&] { return sent; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(sim.requests("getInvNo.php").size(), 1u);
}

// The handlers and what they hold (here a probe that notes the thread it dies on) are destroyed
// on the UI thread: delivered, failed, or dropped because the windows they were for are gone.
TEST_F(RestClientTest, HandlersAndWhatTheyHoldAreDestroyedOnTheUIThread)
{
    struct Deaths {
        std::atomic<int> onUIThread{0}, elsewhere{0};
    };
    struct Probe {
        std::shared_ptr<Deaths> deaths;
        std::shared_ptr<int> alive;
        ~Probe()
        {
            if (deaths)
                ++(TThread::IsUIThread() ? deaths->onUIThread : deaths->elsewhere);
        }
    };
    enum class End { Completed, Failed, Dropped };
    for (End end : {End::Completed, End::Failed, End::Dropped}) {
        SCOPED_TRACE(static_cast<int>(end));
        SimOverride o;
        o.status = end == End::Failed ? 500 : 200;
        o.noAnswer = end == End::Dropped;
        o.body = "{}";
        sim.setOverride("getMenu.php", o);
        sim.clearLog();
        request.SetResource(u"getMenu.php?mySite=71");
        request.ClearBody();
        auto deaths = std::make_shared<Deaths>();
        std::weak_ptr<int> alive;
        int handled = 0;
        {
            auto token = std::make_shared<int>(0);
            alive = token;
            request.ExecuteAsync([probe = Probe{deaths, token}, &handled] { ++handled; }, true, true,
                                 [probe = Probe{deaths, token}, &handled](const Exception&) { ++handled; });
        }
        if (end == End::Dropped) {
            ASSERT_TRUE(plat::testing::waitUntil([&] { return sim.requests("getMenu.php").size() == 1; }));
            plat::invalidatePendingUIWork();  // as before the windows are destroyed
            sim.releaseHeldRequests();
        }
        ASSERT_TRUE(plat::testing::waitUntil([&] { return plat::runningCalls() == 0 && alive.expired(); }));
        EXPECT_EQ(handled, end == End::Dropped ? 0 : 1);
        EXPECT_GT(deaths->onUIThread.load(), 0);
        EXPECT_EQ(deaths->elsewhere.load(), 0);
    }
}

}  // namespace

// The calls of one client go over one kept connection, each with its own credentials.
TEST_F(RestClientTest, CallsOfAClientShareOneKeptConnection)
{
    TJSONObject body;
    body.AddPair(u"myUID", u"1001");
    EXPECT_EQ(call(u"checkLogin.php", &body).status, 200);
    auth.Password = u"wrong";
    EXPECT_EQ(call(u"checkLogin.php", &body).status, 401);
    auth.Password = u"movrel";
    EXPECT_EQ(call(u"getMenu.php?mySite=71").status, 200);
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].header("Authorization"), "Basic REI6bW92cmVs");
    EXPECT_NE(log[1].header("Authorization"), log[0].header("Authorization"));
    EXPECT_EQ(log[2].header("Authorization"), "Basic REI6bW92cmVs");
    // A call without a body after calls with one sends none, on the same kept transfer.
    EXPECT_EQ(log[2].method, "GET");
    EXPECT_EQ(log[2].body, "");
    EXPECT_EQ(log[2].header("Content-Type"), "");
    // Nor credentials when the client has none any more.
    client.Authenticator = nullptr;
    call(u"getMenu.php?mySite=71");
    ASSERT_EQ(sim.requests().size(), 4u);
    EXPECT_EQ(sim.requests()[3].header("Authorization"), "");
    EXPECT_EQ(sim.connectionsOpened(), 1);
}

// A kept connection that the backend closed while it was idle is not a failed call: the next call
// goes out once, on a new connection.
TEST_F(RestClientTest, AConnectionTheBackendClosedWhileIdleIsReplaced)
{
    BackendSimulator closing(idleClosing());
    useWithAConnectionItClosed(closing);
    if (HasFatalFailure())
        return;
    TJSONObject invoice;
    invoice.AddPair(u"InvNo", u"QQ1");
    const Outcome saved = call(u"saveInvoice.php", &invoice);
    EXPECT_TRUE(saved.completed) << UTF8Encode(saved.failure);
    EXPECT_EQ(closing.requests("saveInvoice.php").size(), 1u);
    EXPECT_EQ(closing.connectionsOpened(), 2);  // The new connection is the kept one from now on.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(call(u"getMenu.php?mySite=71").completed);
    EXPECT_EQ(closing.connectionsOpened(), 2) << "the calls after the resend reuse its connection";
}

namespace {

// A backend that ends a kept connection left idle for a moment (or at once when told to) the way a
// server that just closes its socket does: a bare end of the TCP stream (or a reset), with no
// closing alert of the secure channel before it. Listens on 127.0.0.1 only. It either relays each
// connection to the simulator, byte for byte (the secure channel passes through it untouched), or
// answers HTTP itself, {"status":"OK"} to every request, and logs the requests it read: plainly, or
// over a secure channel of its own that sends its session tickets once the handshake is done, as
// most servers do (the simulator sends none).
class IdleCutter {
public:
    enum class Cut { EndOfStream, Reset };

    IdleCutter(int upstreamPort, Cut cut, int idleMs = 300, const backendsim::TlsMaterial* tls = nullptr)
        : upstream_(upstreamPort), cut_(cut), idleMs_(idleMs)
    {
        if (tls && !upstreamPort)
            secureContext(*tls);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the idle-cutting backend cannot listen");
        port_ = ntohs(address.sin_port);
        if (pipe(wake_) != 0)
            throw std::runtime_error("no pipe");
        thread_ = std::thread([this] { run(); });
    }
    ~IdleCutter()
    {
        const char stop = 0;
        (void)!write(wake_[1], &stop, 1);
        thread_.join();
        for (const Link& link : links_)
            closeLink(link, false);
        close(listener_);
        close(wake_[0]);
        close(wake_[1]);
        if (context_)
            SSL_CTX_free(context_);
    }

    int port() const { return port_; }
    // Ends every connection that waits for its next request now, as an idle one is ended, and
    // returns once they are closed.
    void cutIdleNow()
    {
        const int before = cuts_;
        cutNow_ = true;
        const char wake = 1;
        (void)!write(wake_[1], &wake, 1);
        waitForCuts(before + 1, 5000);
    }
    int connectionsOpened() const { return opened_; }
    bool waitForCuts(int count, int timeoutMs) const
    {
        return plat::testing::waitUntil([&] { return cuts_ >= count; }, timeoutMs);
    }
    // The request lines it answered itself.
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    struct Link {
        int client = -1, server = -1;  // server: -1 when it answers itself
        SSL* tls = nullptr;            // its own secure channel with the client, when it has one
        bool handshaken = false;
        std::string pending;  // what the client sent that is not answered yet
        std::chrono::steady_clock::time_point last;
    };

    void secureContext(const backendsim::TlsMaterial& tls)
    {
        context_ = SSL_CTX_new(TLS_server_method());
        BIO* certificate =
            BIO_new_mem_buf(tls.serverCertificatePem.data(), static_cast<int>(tls.serverCertificatePem.size()));
        BIO* key = BIO_new_mem_buf(tls.serverKeyPem.data(), static_cast<int>(tls.serverKeyPem.size()));
        X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        const bool ready = context_ && x509 && pkey && SSL_CTX_use_certificate(context_, x509) == 1 &&
            SSL_CTX_use_PrivateKey(context_, pkey) == 1;
        X509_free(x509);
        EVP_PKEY_free(pkey);
        BIO_free(certificate);
        BIO_free(key);
        if (!ready)
            throw std::runtime_error("the idle-cutting backend has no certificate");
    }

    void closeLink(const Link& link, bool cut)
    {
        if (cut && cut_ == Cut::Reset) {
            const linger abort{1, 0};
            setsockopt(link.client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        SSL_free(link.tls);  // without a closing alert
        close(link.client);
        if (link.server >= 0)
            close(link.server);
    }

    // Reads what the client sent over the link's own secure channel (its handshake first); false
    // when the connection is to end.
    bool readSecure(Link& link)
    {
        if (!link.handshaken) {
            const int r = SSL_accept(link.tls);
            if (r != 1)
                return SSL_get_error(link.tls, r) == SSL_ERROR_WANT_READ;
            link.handshaken = true;  // the session tickets went out with the handshake's end
        }
        char buffer[16384];
        for (;;) {
            const int n = SSL_read(link.tls, buffer, sizeof buffer);
            if (n <= 0)
                return SSL_get_error(link.tls, n) == SSL_ERROR_WANT_READ && answer(link);
            link.pending.append(buffer, static_cast<size_t>(n));
        }
    }

    static bool sendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n, size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Answers every whole request the client has sent; false when the connection is to end.
    bool answer(Link& link)
    {
        for (;;) {
            const size_t end = link.pending.find("\r\n\r\n");
            if (end == std::string::npos)
                return true;
            size_t bodySize = 0;
            std::string head = link.pending.substr(0, end);
            for (char& c : head)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
                bodySize = std::strtoul(head.c_str() + at + 17, nullptr, 10);
            if (link.pending.size() < end + 4 + bodySize)
                return true;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(link.pending.substr(0, link.pending.find("\r\n")));
            }
            link.pending.erase(0, end + 4 + bodySize);
            const std::string body = R"({"status":"OK"})";
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
            if (link.tls ? SSL_write(link.tls, reply.data(), static_cast<int>(reply.size())) <= 0
                         : !sendAll(link.client, reply.data(), reply.size()))
                return false;
        }
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            std::vector<pollfd> polled{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Link& link : links_) {
                polled.push_back({link.client, POLLIN, 0});
                if (link.server >= 0)
                    polled.push_back({link.server, POLLIN, 0});
            }
            poll(polled.data(), polled.size(), 20);
            if (polled[0].revents) {
                char command = 0;
                (void)!read(wake_[0], &command, 1);
                if (!command)
                    return;
            }
            const bool cutNow = cutNow_.exchange(false);
            const auto now = Clock::now();
            if (polled[1].revents & POLLIN) {
                Link link;
                link.client = accept(listener_, nullptr, nullptr);
                link.last = now;
                if (link.client >= 0 && upstream_ > 0) {
                    link.server = socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    address.sin_port = htons(static_cast<uint16_t>(upstream_));
                    if (connect(link.server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                        closeLink(link, false);
                        link.client = -1;
                    }
                }
                if (link.client >= 0 && context_) {
                    fcntl(link.client, F_SETFL, fcntl(link.client, F_GETFL) | O_NONBLOCK);
                    link.tls = SSL_new(context_);
                    SSL_set_fd(link.tls, link.client);
                }
                if (link.client >= 0) {
                    links_.push_back(link);
                    ++opened_;
                }
            }
            auto readable = [&polled](int fd) {
                for (const pollfd& p : polled)
                    if (p.fd == fd)
                        return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
                return false;
            };
            for (auto at = links_.begin(); at != links_.end();) {
                Link& link = *at;
                bool open = true;
                char buffer[16384];
                if (link.tls && readable(link.client)) {
                    link.last = now;
                    open = readSecure(link);
                }
                for (const auto& [from, to] :
                     {std::pair{link.client, link.server}, std::pair{link.server, link.client}}) {
                    if (!open || from < 0 || link.tls || !readable(from))
                        continue;
                    const ssize_t n = recv(from, buffer, sizeof buffer, 0);
                    link.last = now;
                    if (n <= 0)
                        open = false;
                    else if (to >= 0)
                        open = sendAll(to, buffer, static_cast<size_t>(n));
                    else
                        link.pending.append(buffer, static_cast<size_t>(n)), open = answer(link);
                }
                const bool idle =
                    open && link.pending.empty() && (cutNow || now - link.last > std::chrono::milliseconds(idleMs_));
                if (!open || idle) {
                    closeLink(link, idle);
                    cuts_ += idle;
                    at = links_.erase(at);
                } else {
                    ++at;
                }
            }
        }
    }

    int upstream_;
    Cut cut_;
    int idleMs_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::vector<Link> links_;  // of the thread only
    SSL_CTX* context_ = nullptr;
    std::atomic<int> opened_{0}, cuts_{0};
    std::atomic<bool> cutNow_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace

// A kept connection that the backend ended while idle with no closing alert, only the end of the
// stream (a server that just closes its socket) or a reset, over a secure channel or plain HTTP:
// the next call goes out once, on a new connection, and succeeds; nothing is lost and no failure
// reaches the caller.
TEST_F(RestClientTest, AConnectionEndedWhileIdleWithoutACloseAlertIsReplaced)
{
    struct Case {
        const char* what;
        bool secure;
        IdleCutter::Cut cut;
    } cases[] = {
        {"secure, end of stream", true, IdleCutter::Cut::EndOfStream},
        {"secure, reset", true, IdleCutter::Cut::Reset},
        {"plain, end of stream", false, IdleCutter::Cut::EndOfStream},
        {"plain, reset", false, IdleCutter::Cut::Reset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRESTClient fresh;  // no connection kept from the case before
        fresh.UserAgent = client.UserAgent;
        fresh.Authenticator = &auth;
        request.Client = &fresh;
        sim.clearLog();
        IdleCutter backend(c.secure ? sim.port() : 0, c.cut);
        fresh.SetBaseURL(UTF8Decode((c.secure ? "https" : "http") + std::string("://127.0.0.1:") +
                                    std::to_string(backend.port()) + "/kovent/rest/"));
        auto received = [&](const std::string& endpoint) {
            if (c.secure)
                return sim.requests(endpoint).size();
            const auto lines = backend.requests();
            return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find("/kovent/rest/" + endpoint) != std::string::npos;
            }));
        };

        const Outcome first = call(u"getMenu.php?mySite=71");
        ASSERT_TRUE(first.completed) << UTF8Encode(first.failure);
        ASSERT_TRUE(backend.waitForCuts(1, 5000));
        TJSONObject invoice;
        invoice.AddPair(u"InvNo", u"QQ1");
        const Outcome saved = call(u"saveInvoice.php", &invoice);
        EXPECT_TRUE(saved.completed) << UTF8Encode(saved.failure);
        EXPECT_EQ(saved.status, 200);
        EXPECT_EQ(received("saveInvoice.php"), 1u);
        EXPECT_EQ(backend.connectionsOpened(), 2);
        for (int i = 0; i < 3; ++i) {
            const Outcome next = call(u"getMenu.php?mySite=71");
            EXPECT_TRUE(next.completed) << UTF8Encode(next.failure);
        }
        EXPECT_EQ(received("getMenu.php"), 4u);
        EXPECT_EQ(backend.connectionsOpened(), 2) << "the calls after the resend reuse its connection";
        request.Client = &client;
    }
}

namespace {

// This process's socket connected from the local port given; -1 when there is none.
int socketOfLocalPort(int port)
{
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

// Whether the socket has something to read (bytes, or the end of the stream) within the bound.
bool readableWithin(int fd, int ms)
{
    pollfd readable{fd, POLLIN, 0};
    return fd >= 0 && poll(&readable, 1, ms) == 1;
}

}  // namespace

// A kept connection that the backend ends with a bare end of the stream (no closing alert) just as
// the next call takes it: after libcurl looked at the connection and found it open, before a byte of
// the request goes out. Only the client's own look sees the end there: the call goes out once, on
// a new connection, and gets its reply.
TEST_F(RestClientTest, AConnectionEndedAsTheNextCallTakesItIsReplaced)
{
    for (const bool secure : {true, false}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        TRESTClient fresh;
        fresh.UserAgent = client.UserAgent;
        fresh.Authenticator = &auth;
        request.Client = &fresh;
        sim.clearLog();
        IdleCutter backend(secure ? sim.port() : 0, IdleCutter::Cut::EndOfStream, 3600 * 1000);
        fresh.SetBaseURL(UTF8Decode((secure ? "https" : "http") + std::string("://127.0.0.1:") +
                                    std::to_string(backend.port()) + "/kovent/rest/"));
        const Outcome first = call(u"getMenu.php?mySite=71");
        ASSERT_TRUE(first.completed) << UTF8Encode(first.failure);

        bool ended = false;
        plat::testing::setBeforeConnectionCheck([&](int localPort) {
            if (std::exchange(ended, true))
                return;
            backend.cutIdleNow();
            EXPECT_TRUE(readableWithin(socketOfLocalPort(localPort), 5000)) << "the end reached the client";
            // The look at the connection must not take a leftover errno for its own: an end of the
            // stream sets none, and the last call that failed for want of data left EAGAIN.
            errno = EAGAIN;
        });
        TJSONObject invoice;
        invoice.AddPair(u"InvNo", u"QQ1");
        const Outcome saved = call(u"saveInvoice.php", &invoice);
        plat::testing::setBeforeConnectionCheck(nullptr);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(saved.completed) << UTF8Encode(saved.failure);
        EXPECT_EQ(saved.status, 200);
        const std::vector<std::string> answered = backend.requests();
        const size_t saves = secure
            ? sim.requests("saveInvoice.php").size()
            : static_cast<size_t>(std::count_if(answered.begin(), answered.end(), [](const std::string& line) {
                  return line.find("saveInvoice") != std::string::npos;
              }));
        EXPECT_EQ(saves, 1u);
        EXPECT_EQ(backend.connectionsOpened(), 2);
        request.Client = &client;
    }
}

// A connection just made carries its first request, although the server's session tickets, sent
// once the secure channel stood, wait on it to be read: that is the channel's set-up, not the end of
// the stream. Two calls in a row go over the one connection.
TEST_F(RestClientTest, AConnectionJustMadeIsNotTakenAsClosedForItsSetUp)
{
    const backendsim::TlsMaterial tls = backendsim::makeTlsMaterial();
    const std::string caFile =
        (std::filesystem::temp_directory_path() / ("rest-test-ca-" + std::to_string(getpid()) + ".pem")).string();
    std::ofstream(caFile) << tls.caCertificatePem;
    setenv("SSL_CERT_FILE", caFile.c_str(), 1);
    TRESTClient fresh;  // reads the trusted certificates at its first call
    fresh.UserAgent = client.UserAgent;
    fresh.Authenticator = &auth;
    request.Client = &fresh;
    IdleCutter backend(0, IdleCutter::Cut::EndOfStream, 3600 * 1000, &tls);
    fresh.SetBaseURL(UTF8Decode("https://127.0.0.1:" + std::to_string(backend.port()) + "/kovent/rest/"));

    bool firstLook = true;
    plat::testing::setBeforeConnectionCheck([&](int localPort) {
        if (std::exchange(firstLook, false)) {
            EXPECT_TRUE(readableWithin(socketOfLocalPort(localPort), 5000)) << "the session tickets arrived";
        }
    });
    const Outcome first = call(u"getMenu.php?mySite=71");
    const Outcome second = call(u"getInvNo.php?site=71");
    plat::testing::setBeforeConnectionCheck(nullptr);
    EXPECT_TRUE(first.completed) << UTF8Encode(first.failure);
    EXPECT_TRUE(second.completed) << UTF8Encode(second.failure);
    EXPECT_EQ(backend.requests().size(), 2u);
    EXPECT_EQ(backend.connectionsOpened(), 1);
    request.Client = &client;
    std::filesystem::remove(caFile);
}

// A call that goes out again on a new connection keeps its own reply bound.
TEST_F(RestClientTest, ACallSentAgainOnANewConnectionKeepsItsReplyBound)
{
    BackendSimulator closing(idleClosing());
    useWithAConnectionItClosed(closing);
    if (HasFatalFailure())
        return;
    client.ReadTimeout = 300;
    closing.setOverride("getMenu.php", simDelayed(5000));
    const Outcome late = call(u"getMenu.php?mySite=71", nullptr, 3000);
    EXPECT_TRUE(late.failed) << "waited past its 300 ms";
    EXPECT_EQ(closing.requests("getMenu.php").size(), 2u) << "the first call, then this one once";
    EXPECT_EQ(closing.connectionsOpened(), 2);
    closing.releaseHeldRequests();
}

// A request the backend read before the kept connection closed without a reply may have been
// acted on: it fails instead of going out a second time (a save, or a read alike).
TEST_F(RestClientTest, ARequestDroppedOnAKeptConnectionIsNotSentAgain)
{
    ASSERT_TRUE(call(u"getMenu.php?mySite=71").completed);
    sim.setOverride("saveInvoice.php", simDropped());
    sim.setOverride("getInvoice.php", simDropped());
    TJSONObject invoice;
    invoice.AddPair(u"InvNo", u"QQ1");
    const Outcome save = call(u"saveInvoice.php", &invoice);
    EXPECT_TRUE(save.failed);
    EXPECT_NE(Pos(u"not sent again", save.failure), 0) << UTF8Encode(save.failure);  // libcurl would have
    EXPECT_EQ(sim.requests("saveInvoice.php").size(), 1u);
    sim.clearOverride("saveInvoice.php");
    ASSERT_TRUE(call(u"getMenu.php?mySite=71").completed);  // a kept connection again
    EXPECT_TRUE(call(u"getInvoice.php?invNo=QQ1").failed);
    EXPECT_EQ(sim.requests("getInvoice.php").size(), 1u);
}

// A handler runs from the event loop, never within the call that starts the exchange: also when
// the exchange fails at once (nothing listens on the port; an address that cannot be parsed
// fails before any connection).
TEST_F(RestClientTest, HandlersNeverRunWithinTheCallThatStartsTheExchange)
{
    struct Case {
        const char* what;
        String base;
    } cases[] = {
        {"a backend that answers", UTF8Decode("https://" + sim.host() + "/kovent/rest/")},
        {"nothing listening", u"https://127.0.0.1:1/kovent/rest/"},
        {"a port out of range", u"https://127.0.0.1:99999/kovent/rest/"},
    };
    for (const auto& c : cases) {
        client.SetBaseURL(c.base);
        request.SetResource(u"getInvNo.php?site=71");
        request.ClearBody();
        bool handled = false;
        request.ExecuteAsync([&] { handled = true; }, true, true, [&](const Exception&) { handled = true; });
        EXPECT_FALSE(handled) << c.what;
        EXPECT_TRUE(plat::testing::waitUntil([&] { return handled; })) << c.what;
    }
}

// A handler may wait in a modal loop of its own: the client's other calls go on and are handled
// within it, and the waiting handler still sees its own reply when the loop ends.
TEST_F(RestClientTest, AHandlerWaitingInAModalLoopLetsOtherCallsFinish)
{
    SimOverride first;
    first.body = R"({"which":"first"})";
    sim.setOverride("getMenu.php", first);
    SimOverride second;
    second.body = R"({"which":"second"})";
    second.delayMs = 50;
    sim.setOverride("getInvNo.php", second);
    String inner, outerAfter;
    bool outerDone = false;
    request.SetResource(u"getMenu.php?mySite=71");
    request.ClearBody();
    request.ExecuteAsync([&] {
        request.SetResource(u"getInvNo.php?site=71");
        request.ExecuteAsync([&] { inner = response.Content(); });
        EXPECT_TRUE(plat::testing::waitUntil([&] { return !inner.empty(); }));  // as a message box waits
        outerAfter = response.Content();
        outerDone = true;
    });
    ASSERT_TRUE(plat::testing::waitUntil([&] { return outerDone; }));
    EXPECT_EQ(inner, u"{\"which\":\"second\"}");
    EXPECT_EQ(outerAfter, u"{\"which\":\"first\"}");
}

// A client that ends while its calls run takes them with it: no handler runs, and what the
// handlers hold is destroyed.
TEST_F(RestClientTest, AClientThatEndsDropsItsRunningCalls)
{
    sim.setOverride("getMenu.php", simSilent());  // the call is still waiting when the client ends
    auto ending = std::make_unique<TRESTClient>();
    ending->SetBaseURL(client.BaseURL());
    ending->Authenticator = &auth;
    request.Client = ending.get();
    request.SetResource(u"getMenu.php?mySite=71");
    request.ClearBody();
    bool handled = false;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    request.ExecuteAsync([&handled, token] { handled = true; }, true, true,
                         [&handled, token](const Exception&) { handled = true; });
    token.reset();
    ASSERT_TRUE(sim.waitForRequests("getMenu.php", 1, 5000));
    ending.reset();
    request.Client = &client;
    EXPECT_EQ(plat::runningCalls(), 0);
    EXPECT_TRUE(alive.expired());
    plat::processUIEvents();
    EXPECT_FALSE(handled);
}

namespace {

// True when "localhost" names 127.0.0.1 and no other address (on many systems it names ::1 too,
// which a call would try as well).
bool localhostIsOnly127001()
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        return false;
    bool only = true;
    for (const addrinfo* a = found; a; a = a->ai_next)
        only = only && a->ai_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    freeaddrinfo(found);
    return only;
}

}  // namespace

// A backend named by its host name: the name is looked up on libcurl's resolver thread, whose
// answer reaches the event loop through a socket of its own, and the call goes through.
TEST_F(RestClientTest, ABackendNamedByHostNameIsReached)
{
    // The simulator is reached on 127.0.0.1 only, never on any other address.
    if (!localhostIsOnly127001())
        GTEST_SKIP() << "localhost names other addresses than 127.0.0.1 here";
    const std::string port = sim.host().substr(sim.host().rfind(':') + 1);
    client.SetBaseURL(UTF8Decode("https://localhost:" + port + "/kovent/rest/"));
    const Outcome o = call(u"getInvNo.php?site=71");
    EXPECT_TRUE(o.completed) << UTF8Encode(o.failure);
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(sim.requests("getInvNo.php").size(), 1u);
}

// Many calls at once, more than a client keeps transfers for, each on its own request object:
// every handler sees the reply to its own request.
TEST_F(RestClientTest, ManyCallsAtOnceEachSeeTheirOwnReply)
{
    struct Pending {
        TRESTRequest request;
        TRESTResponse response;
        TJSONObject body;
        String uid, seen;
        bool done = false;
    };
    std::vector<std::unique_ptr<Pending>> calls;
    for (int i = 0; i < 20; ++i) {
        auto p = std::make_unique<Pending>();
        p->uid = i % 2 ? u"2001" : u"1001";
        p->body.AddPair(u"myUID", p->uid);
        p->body.AddPair(u"myPASS", i % 2 ? u"2468" : u"1234");
        p->request.Client = &client;
        p->request.Response = &p->response;
        p->request.SetResource(u"checkLogin.php");
        p->request.AddBody(&p->body);
        Pending* raw = p.get();
        p->request.ExecuteAsync([raw] { raw->seen = raw->response.Content(), raw->done = true; }, true, true,
                                [raw](const Exception& e) { raw->seen = e.Message(), raw->done = true; });
        calls.push_back(std::move(p));
    }
    ASSERT_TRUE(plat::testing::waitUntil(
        [&] { return std::all_of(calls.begin(), calls.end(), [](const auto& p) { return p->done; }); }));
    for (const auto& p : calls)
        EXPECT_NE(Pos(u"\"uid\":\"" + p->uid + u"\"", p->seen), 0) << UTF8Encode(p->seen);
    EXPECT_EQ(sim.requests("checkLogin.php").size(), calls.size());
}
