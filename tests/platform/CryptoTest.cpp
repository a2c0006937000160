/*
 * Checks the AES-128 CBC wrapper against a fixed vector and the order of calls it needs (context,
 * key, IV, then Encrypt), and the Base64 helpers: which texts TryBase64Decode accepts, that
 * Base64Decode throws EConvertError on the texts it rejects, and that encoding gives one unbroken
 * line that decodes back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/AES.h"
#include "platform/crypto/Base64.h"
#include "platform/text/SysUtils.h"

namespace {

// Reads two hex digits per byte; an odd last digit is dropped, so "abc" gives the one byte 0xab.
std::vector<uint8_t> bytesOf(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// NIST SP 800-38A, F.2.1 (CBC-AES128.Encrypt), followed by the padding block PKCS#7 adds.
TEST(Aes128Cbc, MatchesTheNistExampleAndPads)
{
    TAesKey key{};
    TAesIV iv{};
    auto keyBytes = bytesOf("2b7e151628aed2a6abf7158809cf4f3c");
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    // The IV is the bytes 0 to 15 in order.
    for (uint8_t i = 0; i < 16; ++i)
        iv[i] = i;
    TAes128Cbc aes;
    ASSERT_TRUE(aes.AcquireContext());
    ASSERT_TRUE(aes.ImportKey(key));
    ASSERT_TRUE(aes.SetIV(iv));
    std::vector<uint8_t> cipher;
    ASSERT_TRUE(aes.Encrypt(bytesOf("6bc1bee22e409f96e93d7e117393172a"), cipher));
    // One 16-byte block in gives 32 bytes out: the vector's block, then the padding block.
    EXPECT_EQ(cipher, bytesOf("7649abac8119b246cee98e9b12e9197d8964e0b149c10b7b682e6e39aaeb731c"));

    // A second call starts from the IV again.
    std::vector<uint8_t> again;
    ASSERT_TRUE(aes.Encrypt(bytesOf("6bc1bee22e409f96e93d7e117393172a"), again));
    EXPECT_EQ(again, cipher);
}

TEST(Aes128Cbc, RefusesStepsOutOfOrder)
{
    TAes128Cbc aes;
    std::vector<uint8_t> cipher;
    // Before AcquireContext every step fails; after it, a key alone is still not enough for
    // Encrypt.
    EXPECT_FALSE(aes.ImportKey(TAesKey{}));
    EXPECT_FALSE(aes.SetIV(TAesIV{}));
    EXPECT_FALSE(aes.Encrypt({1, 2, 3}, cipher));
    ASSERT_TRUE(aes.AcquireContext());
    ASSERT_TRUE(aes.ImportKey(TAesKey{}));
    EXPECT_FALSE(aes.Encrypt({1, 2, 3}, cipher)) << "no IV set yet";
}

struct DecodeCase {
    const char* text;
    bool valid;
    std::string bytes;
};

class Base64Decoding : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(Base64Decoding, CountsOnlyRealBytes)
{
    std::vector<uint8_t> out;
    // The flag must match `valid`, and every text the flag form rejects must also make the
    // throwing form throw.
    ASSERT_EQ(TryBase64Decode(GetParam().text, out), GetParam().valid);
    if (GetParam().valid)
        EXPECT_EQ(std::string(out.begin(), out.end()), GetParam().bytes);
    else
        EXPECT_THROW(Base64Decode(GetParam().text), EConvertError);
}

// The rejected texts: lengths that are not a multiple of four, padding in the middle or in excess,
// blanks, and '-', which is outside the alphabet.
INSTANTIATE_TEST_SUITE_P(
    Crypto, Base64Decoding,
    ::testing::Values(DecodeCase{"", true, ""}, DecodeCase{"Zg==", true, "f"}, DecodeCase{"Zm8=", true, "fo"},
                      DecodeCase{"Zm9v", true, "foo"}, DecodeCase{"Zm9vYmFy", true, "foobar"},
                      DecodeCase{"+/+/", true, "\xFB\xFF\xBF"},
                      DecodeCase{"Nw4kPzR7fHb2LqEcVm9sYA==", true,
                                 "\x37\x0E\x24\x3F\x34\x7B\x7C\x76\xF6\x2E\xA1\x1C\x56\x6F\x6C\x60"},
                      DecodeCase{"Zg", false, ""}, DecodeCase{"Zm9", false, ""}, DecodeCase{"Z===", false, ""},
                      DecodeCase{"Z=g=", false, ""}, DecodeCase{" Zg=", false, ""}, DecodeCase{"Zm 8", false, ""},
                      DecodeCase{"Zm-8", false, ""}));

TEST(Base64, EncodesWithoutLineBreaks)
{
    std::vector<uint8_t> bytes(100, 0xFF);
    std::string text = Base64Encode(bytes);
    // 100 bytes make 34 groups of three (the last one padded), and 34 × 4 = 136, so any line break
    // would add to the length.
    EXPECT_EQ(text.size(), 136u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    std::vector<uint8_t> back;
    ASSERT_TRUE(TryBase64Decode(text, back));
    EXPECT_EQ(back, bytes);
}

}  // namespace
