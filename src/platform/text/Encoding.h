#pragma once
// Code page 950 as Windows has it (Big5 with its extensions and user-defined characters), the
// receipt printer's text encoding.

#include <string>

#include "platform/text/SysUtils.h"

// Characters that code page 950 has no code for become '?' (one per character, a surrogate pair
// included), so that one odd character in a name costs one mark on the receipt, not the receipt.
std::string CP950Encode(const String& text);

// Bytes that are no code page 950 character (a lone lead byte, an unassigned code) become U+FFFD,
// one per byte.
String CP950Decode(const std::string& bytes);
