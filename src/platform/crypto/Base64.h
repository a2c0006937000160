#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).

#include <cstdint>
#include <string>
#include <vector>

std::string Base64Encode(const std::vector<uint8_t>& bytes);
// Takes padded text only (a length that is a multiple of 4); false on anything else.
bool TryBase64Decode(const std::string& text, std::vector<uint8_t>& bytes);
// The same, raising EConvertError on text that is no Base64.
std::vector<uint8_t> Base64Decode(const std::string& text);
