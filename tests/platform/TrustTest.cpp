#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BackendSimCertificates.h"
#include "platform/rest/Trust.h"

namespace {

// SSL_CERT_FILE naming a file of one authority for as long as it lives, as it was afterwards.
class TrustedFile {
public:
    explicit TrustedFile(const std::string& pem)
        : path_(std::filesystem::path(::testing::TempDir()) / "trust-test-root.pem")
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
TEST(Trust, AServerChainIsAcceptedOnlyAsTheBackendClientWouldAcceptIt)
{
    enum class Sent { Chain, TrailingByte, Nothing };
    struct Case {
        const char* name;
        backendsim::ChainShape shape;
        std::string host;
        Sent sent;
        bool accepted;
    };
    const std::string names = "DNS:localhost,IP:127.0.0.1";
    const Case cases[] = {
        {"the host's name", {.serverNames = names}, "localhost", Sent::Chain, true},
        {"another name", {.serverNames = names}, "example.org", Sent::Chain, false},
        {"the host's address", {.serverNames = names}, "127.0.0.1", Sent::Chain, true},
        {"another address", {.serverNames = names}, "127.0.0.2", Sent::Chain, false},
        {"through an intermediate the chain carries", {.throughIntermediate = true}, "localhost", Sent::Chain, true},
        {"self-signed, not in the store", {.selfSigned = true}, "localhost", Sent::Chain, false},
        {"expired", {.expired = true}, "localhost", Sent::Chain, false},
        {"a byte after the certificate", {}, "localhost", Sent::TrailingByte, false},
        {"no host", {}, "", Sent::Chain, false},
        {"no certificate", {}, "localhost", Sent::Nothing, false},
        {"an RSA key of 1024 bits", {.weakKey = true}, "localhost", Sent::Chain, false},
        {"signed over SHA-1", {.sha1 = true}, "localhost", Sent::Chain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backendsim::ServerChain chain = backendsim::makeServerChain(c.shape);
        if (c.sent == Sent::TrailingByte)
            chain.derChain.front().push_back('\0');
        if (c.sent == Sent::Nothing)
            chain.derChain.clear();
        TrustedFile trusted(chain.rootCertificatePem);
        EXPECT_EQ(plat::serverChainTrusted(chain.derChain, c.host), c.accepted);
    }
}

}  // namespace
