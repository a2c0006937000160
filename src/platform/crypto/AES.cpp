/*
 * Drives an OpenSSL cipher context through four steps: acquire, key, IV and encrypt. Each step
 * refuses to run until the one before it has succeeded, which context_, keyImported_ and ivSet_
 * record.
 */
#include "platform/crypto/AES.h"

#include <climits>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {
EVP_CIPHER_CTX* ctx(void* p) { return static_cast<EVP_CIPHER_CTX*>(p); }
}  // namespace

TAes128Cbc::~TAes128Cbc()
{
    if (context_)
        EVP_CIPHER_CTX_free(ctx(context_));  // also cleanses the key schedule
}

bool TAes128Cbc::AcquireContext()
{
    // A second call keeps the existing context.
    if (context_)
        return true;
    context_ = EVP_CIPHER_CTX_new();
    return context_ != nullptr;
}

bool TAes128Cbc::ImportKey(const TAesKey& key)
{
    if (!context_)
        return false;
    // A new key clears the IV, so SetIV must follow before Encrypt.
    ivSet_ = false;
    keyImported_ = EVP_EncryptInit_ex(ctx(context_), EVP_aes_128_cbc(), nullptr, key.data(), nullptr) == 1;
    return keyImported_;
}

bool TAes128Cbc::SetIV(const TAesIV& iv)
{
    if (!keyImported_)
        return false;
    // Null cipher and key keep those set by ImportKey; only the IV changes.
    ivSet_ = EVP_EncryptInit_ex(ctx(context_), nullptr, nullptr, nullptr, iv.data()) == 1;
    return ivSet_;
}

bool TAes128Cbc::Encrypt(const std::vector<uint8_t>& plain, std::vector<uint8_t>& cipher)
{
    // The length is passed as an int and the output may grow by one block, which is why the limit
    // is INT_MAX - 16.
    if (!ivSet_ || plain.size() > static_cast<size_t>(INT_MAX - 16))
        return false;
    // A finished encryption leaves the context at its end; restarting with the kept key and IV
    // makes every call a fresh one-shot encryption.
    if (EVP_EncryptInit_ex(ctx(context_), nullptr, nullptr, nullptr, nullptr) != 1)
        return false;
    // Padding adds 1 to 16 bytes, so 5 plain bytes give 16 and 32 give 48; cipher is only replaced
    // once everything has succeeded.
    std::vector<uint8_t> out(plain.size() + 16);
    int written = 0;
    int finalWritten = 0;
    if (EVP_EncryptUpdate(ctx(context_), out.data(), &written, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx(context_), out.data() + written, &finalWritten) != 1)
        return false;
    out.resize(static_cast<size_t>(written + finalWritten));
    cipher = std::move(out);
    return true;
}
