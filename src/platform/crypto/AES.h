#pragma once
// AES-128 in CBC mode with PKCS#7 padding, shaped like the provider the system was written for:
// acquire a context, import a plain key, set the IV, encrypt in one call. Each step reports
// success, so the caller names the step that failed.

#include <array>
#include <cstdint>
#include <vector>

using TAesKey = std::array<uint8_t, 16>;
using TAesIV = std::array<uint8_t, 16>;

class TAes128Cbc {
public:
    TAes128Cbc() = default;
    ~TAes128Cbc();  // releases the context and forgets the key on every way out
    TAes128Cbc(const TAes128Cbc&) = delete;
    TAes128Cbc& operator=(const TAes128Cbc&) = delete;

    bool AcquireContext();
    bool ImportKey(const TAesKey& key);  // needs the context
    bool SetIV(const TAesIV& iv);        // needs the key
    // Encrypts the whole text with padding (the final block included). Every call starts again
    // from the IV set last, so the same input always gives the same cipher text.
    bool Encrypt(const std::vector<uint8_t>& plain, std::vector<uint8_t>& cipher);

private:
    void* context_ = nullptr;  // EVP_CIPHER_CTX, kept out of this header
    bool keyImported_ = false;
    bool ivSet_ = false;
};
