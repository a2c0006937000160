#include "platform/rest/Trust.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

namespace {

bool sameAsciiCaseless(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The host as an IP address: its bytes in network order, none for a name.
std::string addressBytes(const std::string& host)
{
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, host.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<const char*>(bytes), 16);
    if (inet_pton(AF_INET, host.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<const char*>(bytes), 4);
    return {};
}

// One name of a certificate against the host, as libcurl 7.88 compares them: blind to case and to
// one final dot; "*." at the start of a name of at least two dots stands for exactly the host's
// first label, and never for an address; any other "*" is a plain character.
bool nameMatches(std::string_view pattern, const std::string& host)
{
    if (pattern.empty() || host.empty())
        return false;
    std::string_view target = host;
    if (target.back() == '.')
        target.remove_suffix(1);
    if (pattern.back() == '.')
        pattern.remove_suffix(1);
    if (pattern.substr(0, 2) != "*.")
        return sameAsciiCaseless(target, pattern);
    if (!addressBytes(host).empty())
        return false;
    const size_t patternLabelEnd = pattern.find('.');
    if (pattern.rfind('.') == patternLabelEnd)
        return sameAsciiCaseless(target, pattern);
    const size_t hostLabelEnd = target.find('.');
    return hostLabelEnd != std::string_view::npos &&
        sameAsciiCaseless(target.substr(hostLabelEnd), pattern.substr(patternLabelEnd));
}

struct FreeNames {
    void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};

// Whether the server's certificate names the host, by the backend client's rule (libcurl 7.88 with
// OpenSSL): an address is looked for among the IP subjectAltNames, a name among the DNS ones; the
// subject's last common name counts only when the certificate has no DNS or IP subjectAltName at
// all, whatever the host's kind.
bool namesHost(X509* certificate, const std::string& host)
{
    const std::string address = addressBytes(host);
    const int wanted = address.empty() ? GEN_DNS : GEN_IPADD;
    bool anyName = false;
    bool anyAddress = false;
    std::unique_ptr<GENERAL_NAMES, FreeNames> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        anyName |= name->type == GEN_DNS;
        anyAddress |= name->type == GEN_IPADD;
        if (name->type != wanted)
            continue;
        const std::string_view value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.ia5)),
                                     static_cast<size_t>(ASN1_STRING_length(name->d.ia5)));
        // A name with a zero byte inside cannot be the host's.
        if (wanted == GEN_DNS ? value.find('\0') == std::string_view::npos && nameMatches(value, host)
                              : value == address)
            return true;
    }
    if (anyName || anyAddress)
        return false;

    const X509_NAME* subject = X509_get_subject_name(certificate);
    int last = -1;
    for (int at; subject && (at = X509_NAME_get_index_by_NID(subject, NID_commonName, last)) >= 0;)
        last = at;
    if (last < 0)
        return false;
    // A UTF8String as it stands, any other string type converted to UTF-8.
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last));
    std::string commonName;
    if (ASN1_STRING_type(value) == V_ASN1_UTF8STRING) {
        commonName.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                          static_cast<size_t>(ASN1_STRING_length(value)));
    } else {
        unsigned char* text = nullptr;
        const int length = ASN1_STRING_to_UTF8(&text, value);
        if (length < 0)
            return false;
        commonName.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        OPENSSL_free(text);
    }
    return commonName.find('\0') == std::string::npos && nameMatches(commonName, host);
}

// OpenSSL's first objection to a chain, as the cashier is to be told it.
ChainVerdict verdictOf(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return ChainVerdict::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return ChainVerdict::NotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED: return ChainVerdict::UnknownAuthority;
    case X509_V_ERR_INVALID_PURPOSE: return ChainVerdict::NotForServers;
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK: return ChainVerdict::TooWeak;
    default: return ChainVerdict::Invalid;
    }
}

}  // namespace

ChainVerdict checkServerChain(const std::vector<std::string>& derChain, const std::string& host)
{
    if (derChain.empty())
        return ChainVerdict::Unreadable;
    std::unique_ptr<X509, FreeCertificate> leaf(fromDer(derChain.front()));
    std::unique_ptr<STACK_OF(X509), FreeStack> intermediates(sk_X509_new_null());
    if (!leaf || !intermediates)
        return ChainVerdict::Unreadable;
    for (size_t i = 1; i < derChain.size(); ++i) {
        X509* certificate = fromDer(derChain[i]);
        if (!certificate || !sk_X509_push(intermediates.get(), certificate)) {
            X509_free(certificate);
            return ChainVerdict::Unreadable;
        }
    }
    // Without a TLS context the backend client makes no call at all.
    const int securityLevel = clientSecurityLevel();
    if (securityLevel < 0)
        return ChainVerdict::Invalid;
    // Read anew at every ask: a certificate refused by the engine is rare, and the file named by
    // SSL_CERT_FILE is the one of this moment, as for a backend client made now.
    std::unique_ptr<X509_STORE, FreeStore> store(newTrustStore());
    if (!store)
        return ChainVerdict::NoAuthorities;
    std::unique_ptr<X509_STORE_CTX, FreeContext> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return ChainVerdict::Invalid;
    // The purpose, trust and level of the backend client's TLS verifying a server, so that no key
    // or signature it refuses is let through here.
    if (X509_STORE_CTX_set_default(context.get(), "ssl_server") != 1)
        return ChainVerdict::Invalid;
    X509_VERIFY_PARAM_set_auth_level(X509_STORE_CTX_get0_param(context.get()), securityLevel);
    if (X509_verify_cert(context.get()) != 1)
        return verdictOf(X509_STORE_CTX_get_error(context.get()));
    // The host last, after the chain, as the backend client checks it after its TLS has verified
    // the chain: not OpenSSL's own host rule, which differs from the client's.
    return namesHost(leaf.get(), host) ? ChainVerdict::Trusted : ChainVerdict::OtherHost;
}

ChainVerdict decideEngineRefusal(bool overridable, const std::vector<std::string>& derChain, const std::string& host,
                                 const ChainCheck& check)
{
    if (derChain.empty())
        return ChainVerdict::Unreadable;
    if (!check)
        return ChainVerdict::NoAuthorities;
    const ChainVerdict verdict = check(derChain, host);
    if (verdict == ChainVerdict::Trusted && !overridable)
        return ChainVerdict::NotOverridable;
    return verdict;
}

std::string chainRefusalText(ChainVerdict verdict)
{
    switch (verdict) {
    case ChainVerdict::Trusted: return {};
    case ChainVerdict::Unreadable: return "伺服器沒有出示可以讀取的憑證。";
    case ChainVerdict::NoAuthorities: return "讀不到本程式信任的憑證機構，無法驗證任何憑證。";
    case ChainVerdict::UnknownAuthority:
        return "憑證不是受信任的憑證機構所簽發（未知的憑證機構、自行簽署，或缺少中繼憑證）。";
    case ChainVerdict::Expired: return "憑證已經過期。";
    case ChainVerdict::NotYetValid: return "憑證尚未生效。";
    case ChainVerdict::OtherHost: return "憑證是發給其他主機的，不是這個網址的主機。";
    case ChainVerdict::NotForServers: return "憑證的用途不是伺服器驗證。";
    case ChainVerdict::TooWeak: return "憑證的金鑰或簽章強度不足。";
    case ChainVerdict::Invalid: return "憑證無效（簽章不符，或憑證鏈有誤）。";
    case ChainVerdict::NotOverridable: return "瀏覽器判定這個憑證錯誤不可略過。";
    }
    return "憑證無效。";
}

}  // namespace plat
