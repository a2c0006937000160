#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "BackendSimCertificates.h"
#include "BackendSimulator.h"
#include "platform/rest/REST.h"
#include "platform/rest/Trust.h"
#include "platform/ui/Testing.h"

namespace plat {

// A verdict by its reason, in the messages of a failed expectation.
void PrintTo(ChainVerdict verdict, std::ostream* out)
{
    *out << (verdict == ChainVerdict::Trusted ? std::string("trusted") : chainRefusalText(verdict));
}

}  // namespace plat

namespace {

using plat::ChainVerdict;

// SSL_CERT_FILE naming a file of the authorities given for as long as it lives, as it was
// afterwards. The file is this process's own: ctest runs the tests of this file side by side.
class TrustedFile {
public:
    explicit TrustedFile(const std::string& pem)
        : path_(std::filesystem::path(::testing::TempDir()) / ("trust-test-" + std::to_string(::getpid()) + ".pem"))
    {
        if (const char* before = std::getenv("SSL_CERT_FILE"))
            before_ = before;
        std::ofstream(path_) << pem;
        setenv("SSL_CERT_FILE", path_.c_str(), 1);
    }
    ~TrustedFile()
    {
        if (before_)
            setenv("SSL_CERT_FILE", before_->c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
        std::filesystem::remove(path_);
    }
    TrustedFile(const TrustedFile&) = delete;
    TrustedFile& operator=(const TrustedFile&) = delete;

private:
    std::filesystem::path path_;
    std::optional<std::string> before_;
};

// A certificate the browser engine refused is let through only when the backend client's TLS,
// with its trust store and its security level, would accept the same chain for the same host.
// What no server can present: the chains themselves are tried against real calls below.
TEST(Trust, AServerChainIsJudgedAsTheBackendClientWouldJudgeIt)
{
    enum class Sent { Chain, TrailingByte, Nothing };
    struct Case {
        const char* name;
        backendsim::ChainShape shape;
        std::string host;
        Sent sent;
        ChainVerdict verdict;
    };
    const std::string names = "DNS:localhost,IP:127.0.0.1";
    const Case cases[] = {
        {"the host's name", {.serverNames = names}, "localhost", Sent::Chain, ChainVerdict::Trusted},
        {"another name", {.serverNames = names}, "example.org", Sent::Chain, ChainVerdict::OtherHost},
        {"the host's address", {.serverNames = names}, "127.0.0.1", Sent::Chain, ChainVerdict::Trusted},
        {"another address", {.serverNames = names}, "127.0.0.2", Sent::Chain, ChainVerdict::OtherHost},
        {"an IPv6 address", {.serverNames = "IP:::1"}, "::1", Sent::Chain, ChainVerdict::Trusted},
        {"a byte after the certificate", {}, "localhost", Sent::TrailingByte, ChainVerdict::Unreadable},
        {"no host", {}, "", Sent::Chain, ChainVerdict::OtherHost},
        {"no certificate", {}, "localhost", Sent::Nothing, ChainVerdict::Unreadable},
        {"a client's certificate only",
         {.extendedKeyUsage = "clientAuth"},
         "localhost",
         Sent::Chain,
         ChainVerdict::NotForServers},
        {"not yet valid", {.notYetValid = true}, "localhost", Sent::Chain, ChainVerdict::NotYetValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backendsim::ServerChain chain = backendsim::makeServerChain(c.shape);
        if (c.sent == Sent::TrailingByte)
            chain.derChain.front().push_back('\0');
        if (c.sent == Sent::Nothing)
            chain.derChain.clear();
        TrustedFile trusted(chain.rootCertificatePem);
        EXPECT_EQ(plat::checkServerChain(chain.derChain, c.host), c.verdict);
    }
}

// A backend call to the server reached as host, by a client made now (it reads its trust then):
// whether the request reached the server.
bool backendCallReaches(BackendSimulator& server, const std::string& host, std::string* failure)
{
    TRESTClient client;
    TRESTRequest request;
    TRESTResponse response;
    client.SetBaseURL(UTF8Decode("https://" + host + ":" + std::to_string(server.port()) + "/kovent/rest/"));
    request.Client = &client;
    request.Response = &response;
    request.SetResource(u"getMenu.php?mySite=71");
    server.clearLog();
    // Held by the handlers too: a call that ends after the wait has given up writes into neither the
    // caller's string nor this frame.
    auto outcome = std::make_shared<std::optional<bool>>();
    auto message = std::make_shared<std::string>();
    request.ExecuteAsync([outcome] { *outcome = true; }, true, true,
                         [outcome, message](const Exception& e) {
                             *outcome = false;
                             *message = UTF8Encode(e.Message());
                         });
    EXPECT_TRUE(plat::testing::waitUntil([outcome] { return outcome->has_value(); }, 30000));
    *failure = *message;
    const bool reached = !server.requests().empty();
    EXPECT_EQ(outcome->value_or(false), reached) << "the call's handler and the server disagree";
    return reached;
}

// The page's trust follows the backend calls' rule: each certificate is served on 127.0.0.1 and
// tried with a real backend call (libcurl with OpenSSL) and with the check the page's certificates
// go through; both come to the same answer, and it is the expected one. Names under .localhost
// reach 127.0.0.1 in both the client library and the browser engine.
TEST(Trust, ThePageCheckAndARealBackendCallAgreeOnEveryCertificate)
{
    enum class Trusts { Root, IntermediateOnly };
    struct Case {
        const char* name;
        backendsim::ChainShape shape;
        std::string host;
        ChainVerdict verdict;
        Trusts trusts = Trusts::Root;
    };
    using backendsim::ChainShape;
    const Case cases[] = {
        {"a name and an address, reached by the address",
         {.serverNames = "DNS:localhost,IP:127.0.0.1"},
         "127.0.0.1",
         ChainVerdict::Trusted},
        {"a name and an address, reached by the name",
         {.serverNames = "DNS:localhost,IP:127.0.0.1"},
         "localhost",
         ChainVerdict::Trusted},
        {"an address only in the common name",
         {.serverNames = "", .commonName = "127.0.0.1"},
         "127.0.0.1",
         ChainVerdict::Trusted},
        {"a name only in the common name",
         {.serverNames = "", .commonName = "localhost"},
         "localhost",
         ChainVerdict::Trusted},
        {"a name only in the common name, reached by an address",
         {.serverNames = "", .commonName = "localhost"},
         "127.0.0.1",
         ChainVerdict::OtherHost},
        {"an address in the common name beside a subjectAltName of neither kind",
         {.serverNames = "email:desk@example.org", .commonName = "127.0.0.1"},
         "127.0.0.1",
         ChainVerdict::Trusted},
        {"the common name matching beside a DNS name that does not",
         {.serverNames = "DNS:other.localhost", .commonName = "localhost"},
         "localhost",
         ChainVerdict::OtherHost},
        {"an address in the common name beside a DNS name only",
         {.serverNames = "DNS:localhost", .commonName = "127.0.0.1"},
         "127.0.0.1",
         ChainVerdict::OtherHost},
        {"a name in the common name beside an IP address only",
         {.serverNames = "IP:127.0.0.1", .commonName = "localhost"},
         "localhost",
         ChainVerdict::OtherHost},
        {"an address written as a DNS name", {.serverNames = "DNS:127.0.0.1"}, "127.0.0.1", ChainVerdict::OtherHost},
        {"a wildcard for the first label",
         {.serverNames = "DNS:*.test.localhost"},
         "srv.test.localhost",
         ChainVerdict::Trusted},
        {"a wildcard for two labels",
         {.serverNames = "DNS:*.test.localhost"},
         "a.srv.test.localhost",
         ChainVerdict::OtherHost},
        {"a wildcard over a name of one dot",
         {.serverNames = "DNS:*.localhost"},
         "srv.localhost",
         ChainVerdict::OtherHost},
        {"a wildcard inside a label",
         {.serverNames = "DNS:s*.test.localhost"},
         "srv.test.localhost",
         ChainVerdict::OtherHost},
        {"a wildcard in the common name",
         {.serverNames = "", .commonName = "*.test.localhost"},
         "srv.test.localhost",
         ChainVerdict::Trusted},
        {"a wildcard in the common name, reached by an address",
         {.serverNames = "", .commonName = "*.0.0.1"},
         "127.0.0.1",
         ChainVerdict::OtherHost},
        {"a name in other letter cases",
         {.serverNames = "DNS:SRV.Test.LocalHost"},
         "srv.test.localhost",
         ChainVerdict::Trusted},
        {"a client's certificate only", {.extendedKeyUsage = "clientAuth"}, "localhost", ChainVerdict::NotForServers},
        {"no extended key usage", {.extendedKeyUsage = ""}, "localhost", ChainVerdict::Trusted},
        {"through an intermediate it carries", {.throughIntermediate = true}, "localhost", ChainVerdict::Trusted},
        {"through an intermediate, only that intermediate trusted",
         {.throughIntermediate = true},
         "localhost",
         ChainVerdict::Trusted,
         Trusts::IntermediateOnly},
        {"through an intermediate it leaves out",
         {.throughIntermediate = true, .withoutIntermediate = true},
         "localhost",
         ChainVerdict::UnknownAuthority},
        {"self-signed", {.selfSigned = true}, "localhost", ChainVerdict::UnknownAuthority},
        {"expired", {.expired = true}, "localhost", ChainVerdict::Expired},
        {"not yet valid", {.notYetValid = true}, "localhost", ChainVerdict::NotYetValid},
        {"an RSA key of 1024 bits", {.weakKey = true}, "localhost", ChainVerdict::TooWeak},
        {"signed over SHA-1", {.sha1 = true}, "localhost", ChainVerdict::TooWeak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendSimOptions options;
        options.seed = false;
        options.serverChain = backendsim::makeServerChain(c.shape);
        BackendSimulator server(options);
        TrustedFile trusted(c.trusts == Trusts::Root ? options.serverChain->rootCertificatePem
                                                     : options.serverChain->intermediateCertificatePem);
        std::string failure;
        const bool callReached = backendCallReaches(server, c.host, &failure);
        const ChainVerdict verdict = plat::checkServerChain(options.serverChain->derChain, c.host);
        EXPECT_EQ(callReached, verdict == ChainVerdict::Trusted)
            << "the call and the page check disagree; the call: " << (callReached ? "reached the server" : failure);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(callReached, c.verdict == ChainVerdict::Trusted) << failure;
    }
    EXPECT_TRUE(plat::testing::waitUntil([] { return plat::runningCalls() == 0; }, 10000));
}

// The decision on a certificate the engine refused: the engine's own word that its refusal may be
// overridden, and the program's check of the chain for the host that presented it.
TEST(Trust, AnEngineRefusalIsOverriddenOnlyWhereTheEngineAllowsAndTheProgramTrusts)
{
    struct Case {
        const char* name;
        bool overridable;
        bool withChain;
        std::optional<ChainVerdict> programSays;  // none: no check at all
        ChainVerdict decided;
    };
    const Case cases[] = {
        {"overridable, a chain the program trusts", true, true, ChainVerdict::Trusted, ChainVerdict::Trusted},
        {"overridable, a chain the program refuses", true, true, ChainVerdict::Expired, ChainVerdict::Expired},
        {"not overridable, a chain the program trusts", false, true, ChainVerdict::Trusted,
         ChainVerdict::NotOverridable},
        {"not overridable, a chain the program refuses", false, true, ChainVerdict::OtherHost, ChainVerdict::OtherHost},
        {"no chain", true, false, ChainVerdict::Trusted, ChainVerdict::Unreadable},
        {"no check", true, true, std::nullopt, ChainVerdict::NoAuthorities},
    };
    const std::vector<std::string> chain{"server certificate", "intermediate"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> askedChain;
        std::string askedHost;
        plat::ChainCheck check;
        if (c.programSays)
            check = [&](const std::vector<std::string>& derChain, const std::string& host) {
                askedChain = derChain;
                askedHost = host;
                return *c.programSays;
            };
        const std::vector<std::string> presented = c.withChain ? chain : std::vector<std::string>{};
        EXPECT_EQ(plat::decideEngineRefusal(c.overridable, presented, "img.example", check), c.decided);
        if (!askedHost.empty()) {
            EXPECT_EQ(askedHost, "img.example");
            EXPECT_EQ(askedChain, chain);
        }
    }
}

// Each refusal is told by its own reason; a trusted chain has none.
TEST(Trust, EveryRefusalHasAReasonOfItsOwn)
{
    const ChainVerdict refusals[] = {
        ChainVerdict::Unreadable,  ChainVerdict::NoAuthorities,  ChainVerdict::UnknownAuthority, ChainVerdict::Expired,
        ChainVerdict::NotYetValid, ChainVerdict::OtherHost,      ChainVerdict::NotForServers,    ChainVerdict::TooWeak,
        ChainVerdict::Invalid,     ChainVerdict::NotOverridable,
    };
    std::set<std::string> texts;
    for (ChainVerdict verdict : refusals) {
        const std::string text = plat::chainRefusalText(verdict);
        EXPECT_FALSE(text.empty()) << static_cast<int>(verdict);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(refusals));
    EXPECT_EQ(plat::chainRefusalText(ChainVerdict::Trusted), "");
}

}  // namespace
