/*
 * Encodes and decodes with OpenSSL's block routines. Decoding checks the text strictly and trims
 * the result to the real data. Base64Decode turns a failed check into an exception.
 */
#include "platform/crypto/Base64.h"

#include <climits>
#include <openssl/evp.h>

#include "platform/text/SysUtils.h"

std::string Base64Encode(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return {};
    // Four characters per three bytes, rounded up, plus one for the terminating zero
    // EVP_EncodeBlock writes: 5 bytes give 8 + 1, trimmed to 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

bool TryBase64Decode(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 4 != 0 || text.size() > static_cast<size_t>(INT_MAX))
        return false;
    // EVP_DecodeBlock would also take blanks around the text and "=" inside it; plain Base64 has
    // neither.
    size_t padding = 0;
    // Here the text is non-empty and a multiple of 4, so text.size() - 2 is in range.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        char c = text[i];
        bool alphabet =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet)
            return false;
    }
    if (text.empty()) {
        bytes.clear();
        return true;
    }
    // For example "TWE=" decodes into 3 bytes, and its one padding character trims the result to
    // 2.
    std::vector<uint8_t> out(text.size() / 4 * 3);
    int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return false;
    // EVP_DecodeBlock counts the padding as data: three bytes for every four characters.
    out.resize(static_cast<size_t>(length) - padding);
    bytes = std::move(out);
    return true;
}

std::vector<uint8_t> Base64Decode(const std::string& text)
{
    std::vector<uint8_t> bytes;
    if (!TryBase64Decode(text, bytes))
        throw EConvertError(u"'" + UTF8Decode(text) + u"' is not valid Base64 text");
    return bytes;
}
