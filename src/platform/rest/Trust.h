#pragma once
// The certificates the backend client trusts.

#include <string>
#include <vector>

struct x509_store_st;  // OpenSSL's X509_STORE

namespace plat {

// A new OpenSSL store of the authorities the backend client trusts: those of the file named by
// SSL_CERT_FILE when set, otherwise of the client library's own default file, and of the library's
// default folder. It verifies as libcurl would (an intermediate of the trusted file may end a
// chain); null when no authority could be read. The caller frees it.
x509_store_st* newTrustStore();

// True when the chain (DER, the server's certificate first, intermediates after it) leads to an
// authority of that store, is valid now for a TLS server, and names host (a name or an IP
// address), as the backend client verifies a server. Anything unreadable is refused.
bool serverChainTrusted(const std::vector<std::string>& derChain, const std::string& host);

}  // namespace plat
