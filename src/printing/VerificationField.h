#pragma once
// The verification field of the left QR code: the invoice number and random code, encrypted with
// AES-128-CBC (PKCS#7) under the system's fixed key and IV, written as Base64.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text/SysUtils.h"

// The system's key (32 hexadecimal characters) and IV (Base64 of 16 bytes); both sites use them.
extern const String kVerificationKeyText;
extern const String kVerificationIVText;

// 32 hexadecimal characters, either case, to the 16 key bytes. Raises Exception
// "Key must be 32 hex characters for AES-128" for another length, and the conversion's
// EConvertError for a pair that is no hexadecimal number.
std::array<uint8_t, 16> hexToKey(const String& keyText);

// Standard Base64, "=" padding, no line breaks.
String base64Encode(const std::vector<uint8_t>& bytes);

// Base64 of the AES-128-CBC encryption of the text's UTF-8 bytes under the key text and the
// system IV. Raises Exception on every failure, naming the step; returns nothing partial.
String aesEncryptBase64(const String& plainText, const String& keyText);

// The field as the left QR code carries it: aesEncryptBase64(invNo + rnd, kVerificationKeyText).
String verificationField(const String& invNo, const String& rnd);
