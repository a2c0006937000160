#pragma once
// The certificates the backend client trusts.

#include <string>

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

}  // namespace plat
