#pragma once
// libcurl, loaded on the first backend call instead of at start. The library brings some two dozen
// others with it (TLS, Kerberos, LDAP, SSH, ...); loaded at start they cost the login dialog
// several milliseconds and megabytes, although no call is made before the cashier logs in.
// Loaded privately (RTLD_LOCAL), so they do not lengthen the symbol lookups of other libraries.
// Internal to the platform.

#include <curl/curl.h>

namespace plat::detail {

struct CurlLibrary {
    bool loaded = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_share_init) share_init = nullptr;
    decltype(&curl_share_setopt) share_setopt = nullptr;
    decltype(&curl_share_cleanup) share_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
};

// Settings for the libraries libcurl brings with it, which must be in place before they are
// loaded. Called once at start, before any other thread runs.
void prepareCurlLibrary();

// The library, loaded and globally initialised on the first use; loaded is false
// when it could not be loaded, and every call then fails as a transport failure.
const CurlLibrary& curlLibrary();

}  // namespace plat::detail
