#include "platform/rest/Trust.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/rest/CurlLibrary.h"

namespace plat {

namespace {

struct TrustedAuthorities {
    std::string file;
    std::string folder;
};

// The client library's compiled-in defaults, asked once.
const TrustedAuthorities& libraryDefaults()
{
    static const TrustedAuthorities defaults = [] {
        TrustedAuthorities found;
        const auto& api = detail::curlLibrary();
        if (CURL* curl = api.loaded ? api.easy_init() : nullptr) {
            char* text = nullptr;
            if (api.easy_getinfo(curl, CURLINFO_CAINFO, &text) == CURLE_OK && text)
                found.file = text;
            text = nullptr;
            if (api.easy_getinfo(curl, CURLINFO_CAPATH, &text) == CURLE_OK && text)
                found.folder = text;
            api.easy_cleanup(curl);
        }
        return found;
    }();
    return defaults;
}

struct FreeStore {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct FreeContext {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct FreeCertificate {
    void operator()(X509* x) const { X509_free(x); }
};
struct FreeStack {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

X509* fromDer(const std::string& der)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
    // Trailing bytes after one certificate are not a certificate.
    if (certificate && bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

// The security level a TLS client context of the backend client starts with (the library's built-in
// one, or the system configuration's): the smallest key and weakest signature its TLS accepts in a
// server's chain. Asked once; -1 when no context can be made, as then no backend call can be made.
int clientSecurityLevel()
{
    static const int level = [] {
        SSL_CTX* client = SSL_CTX_new(TLS_client_method());
        const int found = client ? SSL_CTX_get_security_level(client) : -1;
        SSL_CTX_free(client);
        return found;
    }();
    return level;
}

TrustedAuthorities trustedAuthorities()
{
    TrustedAuthorities trusted = libraryDefaults();
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        trusted.file = file;
    return trusted;
}

}  // namespace

X509_STORE* newTrustStore()
{
    std::unique_ptr<X509_STORE, FreeStore> store(X509_STORE_new());
    if (!store)
        return nullptr;
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    const TrustedAuthorities trusted = trustedAuthorities();
    bool anyAuthority = false;
    if (!trusted.file.empty())
        anyAuthority |= X509_STORE_load_file(store.get(), trusted.file.c_str()) == 1;
    // The folder is looked up by name as a chain needs it, never read whole.
    if (!trusted.folder.empty())
        anyAuthority |= X509_STORE_load_path(store.get(), trusted.folder.c_str()) == 1;
    return anyAuthority ? store.release() : nullptr;
}

bool serverChainTrusted(const std::vector<std::string>& derChain, const std::string& host)
{
    const int securityLevel = clientSecurityLevel();
    if (derChain.empty() || host.empty() || securityLevel < 0)
        return false;
    std::unique_ptr<X509, FreeCertificate> leaf(fromDer(derChain.front()));
    std::unique_ptr<STACK_OF(X509), FreeStack> intermediates(sk_X509_new_null());
    if (!leaf || !intermediates)
        return false;
    for (size_t i = 1; i < derChain.size(); ++i) {
        X509* certificate = fromDer(derChain[i]);
        if (!certificate || !sk_X509_push(intermediates.get(), certificate)) {
            X509_free(certificate);
            return false;
        }
    }
    // Read anew at every ask: a certificate refused by the engine is rare, and the file named by
    // SSL_CERT_FILE is the one of this moment, as for a backend client made now.
    std::unique_ptr<X509_STORE, FreeStore> store(newTrustStore());
    std::unique_ptr<X509_STORE_CTX, FreeContext> context(X509_STORE_CTX_new());
    if (!store || !context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    // The purpose, trust and level of the backend client's TLS verifying a server, so that no key
    // or signature it refuses is let through here.
    if (X509_STORE_CTX_set_default(context.get(), "ssl_server") != 1)
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_auth_level(param, securityLevel);
    const bool isAddress = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    if (!isAddress && X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
        return false;
    return X509_verify_cert(context.get()) == 1;
}

}  // namespace plat
