#pragma once

// JSON out of the simulated backend, written the way its PHP scripts write it: members in the
// order given, and with PHP's escapes (non-ASCII as \uXXXX, "/" as "\/") unless asked for plain text.

#include <rapidjson/document.h>

#include <string>
#include <string_view>
#include <vector>

namespace backendsim {

class JsonText {
 public:
  explicit JsonText(bool phpEscapes) : php_(phpEscapes) {}

  JsonText& beginObject();
  JsonText& endObject();
  JsonText& beginArray();
  JsonText& endArray();
  JsonText& key(std::string_view name);
  JsonText& string(std::string_view value);
  JsonText& boolean(bool value);
  JsonText& number(long long value);
  JsonText& value(const rapidjson::Value& value);  // a parsed value, written anew

  JsonText& member(std::string_view name, std::string_view text) { return key(name).string(text); }
  JsonText& member(std::string_view name, const char* text) { return key(name).string(text); }
  JsonText& member(std::string_view name, bool flag) { return key(name).boolean(flag); }

  const std::string& text() const { return out_; }

 private:
  void separate();
  void escaped(std::string_view text);

  bool php_;
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

// A member read as text the way the counter reads it: a string's content, a number as written,
// "true"/"false", "null"; the fallback for a missing member, an object, an array or no object at all.
std::string memberText(const rapidjson::Value& object, const char* name, const std::string& fallback = {});

// Parses without throwing; the document has HasParseError() set on bad text.
rapidjson::Document parseJson(const std::string& text);

}  // namespace backendsim
