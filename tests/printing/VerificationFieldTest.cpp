#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/VerificationField.h"

namespace {

// Cipher texts made with the openssl command line (aes-128-cbc, PKCS#7, the system's key and the
// IV decoded from its Base64 constant) and written here as Base64.
struct AesCase {
    const char* name;
    const char16_t* plain;
    const char* base64;
};

class AesEncryptBase64 : public ::testing::TestWithParam<AesCase> { };

TEST_P(AesEncryptBase64, MatchesAes128CbcWithPkcs7)
{
    const AesCase& c = GetParam();
    EXPECT_EQ(UTF8Encode(aesEncryptBase64(c.plain, kVerificationKeyText)), c.base64);
}

INSTANTIATE_TEST_SUITE_P(VerificationField, AesEncryptBase64,
    ::testing::Values(AesCase{"Invoice14", u"AB123456781234", "Z7Y2u288j9sjaz6677autQ=="},
        AesCase{"OtherInvoice14", u"CD876543210007", "GicMyE1WhxlFNudADqDApw=="},
        AesCase{"Chars13", u"AB12345678123", "pi+V6tUe4bS9HMRvuwJpWg=="},
        AesCase{"Chars15", u"AB1234567812345", "5NkCt7fZ9rOtBRH/IThK0Q=="},
        // A whole block of text gets a whole block of padding.
        AesCase{"Chars16", u"AB12345678123456", "jYZTGVnaXvR1ezpxtMTnoTqX67H4iYbEbHK7BOcEV+w="},
        // Two Chinese characters are six bytes of UTF-8: eight bytes in all.
        AesCase{"NonAscii", u"發票AB", "B67ClXnWRd3cRZFvD4s3bg=="},
        AesCase{"OneChar", u"A", "yHHQ8wQz/XjHli0HP5QeFg=="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerificationField, IsTheInvoiceNumberAndRandomCodeEncrypted)
{
    EXPECT_EQ(UTF8Encode(verificationField(u"AB12345678", u"1234")), "Z7Y2u288j9sjaz6677autQ==");
}

TEST(VerificationField, IsTheSameOnEveryCall)
{
    // Each call starts from the IV again; a cipher left chained to the last call would differ.
    String first = verificationField(u"AB12345678", u"1234");
    EXPECT_EQ(verificationField(u"AB12345678", u"1234"), first);
}

TEST(AesEncryptBase64, RefusesAnEmptyText)
{
    EXPECT_THROW(aesEncryptBase64(u"", kVerificationKeyText), Exception);
}

TEST(HexToKey, ReadsTheSystemKey)
{
    std::array<uint8_t, 16> expected = {
        0xA7, 0xE3, 0x91, 0x0C, 0x6F, 0x2B, 0x58, 0xD4, 0xE0, 0x7C, 0x1B, 0x96, 0xF3, 0xA2, 0xD8, 0x45};
    EXPECT_EQ(hexToKey(kVerificationKeyText), expected);
    EXPECT_EQ(hexToKey(u"a7e3910c6f2b58d4e07c1b96f3a2d845"), expected);
}

class HexToKeyLength : public ::testing::TestWithParam<String> { };

TEST_P(HexToKeyLength, MustBeThirtyTwo)
{
    try {
        hexToKey(GetParam());
        FAIL() << "accepted a key text of " << GetParam().size() << " characters";
    } catch (const EConvertError&) {
        FAIL() << "a length fault is no conversion fault";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Key must be 32 hex characters for AES-128");
    }
}

INSTANTIATE_TEST_SUITE_P(VerificationField, HexToKeyLength,
    ::testing::Values(String(), String(31, u'A'), String(33, u'A'), String(u"A7E3910C6F2B58D4E07C1B96F3A2D84")));

class HexToKeyDigits : public ::testing::TestWithParam<String> { };

TEST_P(HexToKeyDigits, RaiseTheConversionError)
{
    EXPECT_THROW(hexToKey(GetParam()), EConvertError);
    // The same fault reaches the caller of the encryption unchanged.
    EXPECT_THROW(aesEncryptBase64(u"AB123456781234", GetParam()), EConvertError);
}

INSTANTIATE_TEST_SUITE_P(VerificationField, HexToKeyDigits,
    ::testing::Values(String(u"G1E3910C6F2B58D4E07C1B96F3A2D845"), String(u"A7E3910C6F2B58D4E07C1B96F3A2D8 5"),
        String(u"A7E3910C6F2B58D4E07C1B96F3A2D8-5"), String(u"A7E3910C6F2B58D4E07C1B96F3A2D8\u4E005")));

// RFC 4648, section 10, and bytes that use the last two characters of the alphabet.
struct Base64Case {
    std::vector<uint8_t> bytes;
    std::string text;
};

class Base64Encode : public ::testing::TestWithParam<Base64Case> { };

TEST_P(Base64Encode, IsStandardBase64)
{
    EXPECT_EQ(UTF8Encode(base64Encode(GetParam().bytes)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(VerificationField, Base64Encode,
    ::testing::Values(Base64Case{{}, ""}, Base64Case{{'f'}, "Zg=="}, Base64Case{{'f', 'o'}, "Zm8="},
        Base64Case{{'f', 'o', 'o'}, "Zm9v"}, Base64Case{{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
        Base64Case{{'f', 'o', 'o', 'b', 'a'}, "Zm9vYmE="}, Base64Case{{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
        Base64Case{{0xFB, 0xFF, 0xBF}, "+/+/"}, Base64Case{std::vector<uint8_t>(60, 0), std::string(80, 'A')}));

}  // namespace
