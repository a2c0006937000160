#include "platform/rest/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace plat::detail {

namespace {

template <class Function>
bool resolve(void* library, const char* name, Function& target)
{
    target = reinterpret_cast<Function>(dlsym(library, name));
    return target != nullptr;
}

CurlLibrary load()
{
    CurlLibrary api;
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "libcurl: %s\n", dlerror());
        return api;
    }
    // Never closed: the library stays for the rest of the run.
    const bool all = resolve(library, "curl_global_init", api.global_init) &&
        resolve(library, "curl_easy_init", api.easy_init) && resolve(library, "curl_easy_setopt", api.easy_setopt) &&
        resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
        resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
        resolve(library, "curl_easy_strerror", api.easy_strerror) &&
        resolve(library, "curl_share_init", api.share_init) &&
        resolve(library, "curl_share_setopt", api.share_setopt) &&
        resolve(library, "curl_share_cleanup", api.share_cleanup) &&
        resolve(library, "curl_slist_append", api.slist_append) &&
        resolve(library, "curl_slist_free_all", api.slist_free_all) &&
        resolve(library, "curl_multi_init", api.multi_init) &&
        resolve(library, "curl_multi_add_handle", api.multi_add_handle) &&
        resolve(library, "curl_multi_setopt", api.multi_setopt) &&
        resolve(library, "curl_multi_socket_action", api.multi_socket_action) &&
        resolve(library, "curl_multi_info_read", api.multi_info_read) &&
        resolve(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
        resolve(library, "curl_multi_cleanup", api.multi_cleanup);
    if (!all) {
        std::fprintf(stderr, "libcurl: a function is missing\n");
        return CurlLibrary{};
    }
    api.loaded = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return api;
}

}  // namespace

void prepareCurlLibrary()
{
    // The distribution's libcurl brings GnuTLS along, needed by its RTMP and LDAP libraries only;
    // the backend calls go through OpenSSL. Unless told not to, GnuTLS initialises itself as it is
    // loaded (its algorithms, the system's priority settings, PKCS #11 modules): some 0.8 MB that
    // nothing uses. The libraries that do use it initialise it themselves. A setting made by the
    // user is kept.
    setenv("GNUTLS_NO_IMPLICIT_INIT", "1", 0);
}

const CurlLibrary& curlLibrary()
{
    static const CurlLibrary api = load();
    return api;
}

}  // namespace plat::detail
