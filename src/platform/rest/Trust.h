#pragma once
// The certificates the backend client trusts, offered to other parts of the platform (the
// embedded browser) so that both trust exactly the same servers.

#include <string>
#include <vector>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace plat {

// Where the backend client's trusted CA certificates come from: the file named by SSL_CERT_FILE
// when set, otherwise the client library's own default file; and the library's default folder.
struct TrustedAuthorities {
    std::string file;
    std::string folder;
};
TrustedAuthorities trustedAuthorities();

// A new OpenSSL store of those authorities, verifying as libcurl would (an intermediate of the
// trusted file may end a chain); null when none could be read. The caller frees it.
x509_store_st* newTrustStore();

// True when the chain (DER, the server's certificate first, intermediates after it) leads to one
// of the trusted authorities, is valid now for a TLS server, and names host (a name or an IP
// address). Anything unreadable is refused.
bool serverChainTrusted(const std::vector<std::string>& derChain, const std::string& host);

}  // namespace plat
