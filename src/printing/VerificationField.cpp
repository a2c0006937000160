/*
 * Builds the QR verification field in three steps. The hex key text becomes 16 bytes. The UTF-8
 * bytes of the invoice number followed by the random code are encrypted with AES-128-CBC under
 * that key and the Base64-decoded IV. The cipher bytes are then written as Base64. Each step
 * raises an Exception naming itself instead of returning a partial result.
 */
#include "printing/VerificationField.h"

#include "platform/crypto/AES.h"
#include "platform/crypto/Base64.h"

const String kVerificationKeyText = u"A7E3910C6F2B58D4E07C1B96F3A2D845";
const String kVerificationIVText = u"Nw4kPzR7fHb2LqEcVm9sYA==";

std::array<uint8_t, 16> hexToKey(const String& keyText)
{
    if (keyText.size() != 32)
        throw Exception(u"Key must be 32 hex characters for AES-128");
    std::array<uint8_t, 16> key{};
    for (size_t i = 0; i < key.size(); ++i) {
        // Each pair of characters is parsed with a "0x" prefix as one byte, so a pair such as "3F"
        // becomes 63; a pair that is no hex number makes StrToInt raise.
        key[i] = static_cast<uint8_t>(StrToInt(u"0x" + keyText.substr(2 * i, 2)));
    }
    return key;
}

String base64Encode(const std::vector<uint8_t>& bytes)
{
    return UTF8Decode(Base64Encode(bytes));
}

String aesEncryptBase64(const String& plainText, const String& keyText)
{
    std::string utf8 = UTF8Encode(plainText);
    if (utf8.empty())
        throw Exception(u"Nothing to encrypt: the verification text is empty");
    std::vector<uint8_t> plain(utf8.begin(), utf8.end());
    std::array<uint8_t, 16> key = hexToKey(keyText);

    std::vector<uint8_t> ivBytes = Base64Decode(UTF8Encode(kVerificationIVText));
    TAesIV iv{};
    // The IV text must decode to exactly the cipher's IV size; any other length is reported as a
    // failure of the IV step.
    if (ivBytes.size() != iv.size())
        throw Exception(u"CryptSetKeyParam KP_IV failed");
    std::copy(ivBytes.begin(), ivBytes.end(), iv.begin());

    // The cipher object releases its context and key on every way out of this function.
    TAes128Cbc cipher;
    if (!cipher.AcquireContext())
        throw Exception(u"CryptAcquireContext failed");
    if (!cipher.ImportKey(key))
        throw Exception(u"CryptImportKey failed");
    if (!cipher.SetIV(iv))
        throw Exception(u"CryptSetKeyParam KP_IV failed");
    std::vector<uint8_t> encrypted;
    if (!cipher.Encrypt(plain, encrypted))
        throw Exception(u"CryptEncrypt failed");
    return base64Encode(encrypted);
}

String verificationField(const String& invNo, const String& rnd)
{
    return aesEncryptBase64(invNo + rnd, kVerificationKeyText);
}
