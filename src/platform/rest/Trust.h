#pragma once
// The certificates the backend client trusts, and the same trust for a certificate the browser
// engine refuses.

#include <functional>
#include <string>
#include <vector>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace plat {

// A new OpenSSL store of the authorities the backend client trusts: those of the file named by
// SSL_CERT_FILE when set, otherwise of the client library's own default file, and of the library's
// default folder. It verifies as libcurl would (an intermediate of the trusted file may end a
// chain); null when no authority could be read. The caller frees it.
x509_store_st* newTrustStore();

// What becomes of a server's certificate chain: trusted, or the reason it is refused.
enum class ChainVerdict {
    Trusted,
    Unreadable,        // no certificate, or bytes that are not one
    NoAuthorities,     // no trusted authority could be read
    UnknownAuthority,  // it leads to no trusted authority: another one, its own, a missing intermediate
    Expired,
    NotYetValid,
    OtherHost,       // issued for another host
    NotForServers,   // its use is not a TLS server's
    TooWeak,         // a key or signature weaker than the backend client's security level takes
    Invalid,         // anything else: a signature that does not verify, an issuer that may not issue
    NotOverridable,  // the browser engine lets nobody override its own refusal
};

// The chain (DER, the server's certificate first, intermediates after it) as the backend client
// takes it from a server reached as host (a name or an IP address): its trust store, its TLS
// security level, a TLS server's purpose, and libcurl's rule for the host (a subjectAltName of
// the host's kind, or the subject's last common name when the certificate has no DNS or IP
// subjectAltName at all; a wildcard only as a whole first label, never for an address).
ChainVerdict checkServerChain(const std::vector<std::string>& derChain, const std::string& host);

using ChainCheck = std::function<ChainVerdict(const std::vector<std::string>& derChain, const std::string& host)>;

// A certificate the browser engine refused, presented by host: trusted only when the engine lets
// its refusal be overridden and check trusts the chain for that host. The reason otherwise is the
// check's own when it has one.
ChainVerdict decideEngineRefusal(bool overridable, const std::vector<std::string>& derChain, const std::string& host,
                                 const ChainCheck& check);

// What the cashier reads of a refusal, in Traditional Chinese (UTF-8); empty for Trusted.
std::string chainRefusalText(ChainVerdict verdict);

}  // namespace plat
