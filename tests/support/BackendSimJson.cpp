#include "BackendSimJson.h"

#include <cstdio>

namespace backendsim {
namespace {

// Integers keep all their digits; other numbers get 15 significant digits, so 0.1 gives "0.1" and
// 1e20, too big for uint64, gives "1e+20".
std::string numberText(const rapidjson::Value& value) {
  if (value.IsInt64()) return std::to_string(value.GetInt64());
  if (value.IsUint64()) return std::to_string(value.GetUint64());
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value.GetDouble());
  return buffer;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point or -1 for a broken sequence.
long decodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int length = 0;
  long code = 0;
  // The lead byte sets the length and supplies the top payload bits; for C3 A9 the code is (0x03
  // << 6) | 0x29 = 0xE9.
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    code = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else {
    // A continuation byte (0x80 to 0xBF) cannot start a sequence; stepping one byte on lets the
    // caller copy it and carry on.
    ++i;
    return -1;
  }
  // A sequence cut off by the end of the text counts as broken too.
  if (i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    code = (code << 6) | (next & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return code;
}

}  // namespace

// No comma goes right after a key, before a container's first item, or at top level where the
// stack is empty; key a, number 1, key b writes "a":1,"b".
void JsonText::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonText& JsonText::beginObject() {
  separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

// Closing writes no separator; the popped flag must belong to the matching begin.
JsonText& JsonText::endObject() {
  out_ += '}';
  first_.pop_back();
  return *this;
}

JsonText& JsonText::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

JsonText& JsonText::endArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

JsonText& JsonText::key(std::string_view name) {
  separate();
  escaped(name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonText& JsonText::string(std::string_view value) {
  separate();
  escaped(value);
  return *this;
}

JsonText& JsonText::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}

JsonText& JsonText::number(long long value) {
  separate();
  out_ += std::to_string(value);
  return *this;
}

// Containers recurse through the same begin, key and end calls, so commas and escapes follow the
// hand-written rules, and members keep their parsed order.
JsonText& JsonText::value(const rapidjson::Value& value) {
  if (value.IsObject()) {
    beginObject();
    for (const auto& m : value.GetObject()) {
      key(std::string_view(m.name.GetString(), m.name.GetStringLength()));
      this->value(m.value);
    }
    return endObject();
  }
  if (value.IsArray()) {
    beginArray();
    for (const auto& item : value.GetArray()) this->value(item);
    return endArray();
  }
  separate();
  if (value.IsString())
    escaped(std::string_view(value.GetString(), value.GetStringLength()));
  else if (value.IsBool())
    out_ += value.GetBool() ? "true" : "false";
  else if (value.IsNumber())
    out_ += numberText(value);
  else
    out_ += "null";
  return *this;
}

void JsonText::escaped(std::string_view text) {
  out_ += '"';
  static const char hex[] = "0123456789abcdef";
  auto unicode = [this](long code) {
    out_ += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out_ += hex[(code >> shift) & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && php_) {
      const std::size_t start = i;
      const long code = decodeUtf8(text, i);
      if (code < 0) {
        out_ += text[start];  // passed on as it came
      } else if (code > 0xFFFF) {
        const long v = code - 0x10000;
        unicode(0xD800 + (v >> 10));
        unicode(0xDC00 + (v & 0x3FF));
      } else {
        unicode(code);
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '/':
        out_ += php_ ? "\\/" : "/";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20)
          unicode(c);
        else
          out_ += static_cast<char>(c);
    }
  }
  out_ += '"';
}

std::string memberText(const rapidjson::Value& object, const char* name, const std::string& fallback) {
  // The object check comes first, because rapidjson's FindMember requires an object.
  if (!object.IsObject()) return fallback;
  const auto found = object.FindMember(name);
  if (found == object.MemberEnd()) return fallback;
  const auto& value = found->value;
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  if (value.IsNumber()) return numberText(value);
  if (value.IsNull()) return "null";
  return fallback;
}

rapidjson::Document parseJson(const std::string& text) {
  rapidjson::Document document;
  // Passing the length bounds the parse by the string's size instead of its first NUL byte.
  document.Parse(text.c_str(), text.size());
  return document;
}

}  // namespace backendsim
