#include "platform/rest/Trust.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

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

}  // namespace plat
