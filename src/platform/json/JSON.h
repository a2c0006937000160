#pragma once
// The JSON document model: members keep insertion order, a name may occur twice and lookups take
// the first, numbers keep the text they were written with, parsing never throws.

#include <experimental/propagate_const>
#include <memory>
#include <utility>
#include <vector>

#include "platform/text/SysUtils.h"

class TJSONObject;
class TJSONArray;

enum class TJSONOutput {
    Escaped,       // the backend's wire form: "/" and everything outside 32..127 escaped
    NonAsciiAsIs,  // for files meant for people: characters from 128 up written as they are
};

class TJSONValue {
public:
    virtual ~TJSONValue() = default;
    // The value as text: a string's content, a number's digits, "true"/"false", "null",
    // the empty text for an object or array.
    virtual String Value() const = 0;
    // Compact JSON text.
    String ToJSON(TJSONOutput mode = TJSONOutput::Escaped) const;
    virtual std::unique_ptr<TJSONValue> Clone() const = 0;

    TJSONObject* AsObject();
    const TJSONObject* AsObject() const;
    TJSONArray* AsArray();
    const TJSONArray* AsArray() const;

    // Parses UTF-16 or UTF-8 text; invalid JSON (trailing garbage included) gives nullptr.
    static std::unique_ptr<TJSONValue> ParseJSONValue(const String& text);
    static std::unique_ptr<TJSONValue> ParseJSONValue(const std::string& utf8);

    virtual void write(String& out, TJSONOutput mode) const = 0;
};

class TJSONString : public TJSONValue {
public:
    explicit TJSONString(String value) : value_(std::move(value)) { }
    String Value() const override { return value_; }
    std::unique_ptr<TJSONValue> Clone() const override;
    void write(String& out, TJSONOutput mode) const override;

private:
    String value_;
};

class TJSONNumber : public TJSONValue {
public:
    explicit TJSONNumber(int64_t value);
    explicit TJSONNumber(int value) : TJSONNumber(static_cast<int64_t>(value)) { }
    explicit TJSONNumber(double value);
    // Keeps the number's text exactly as parsed.
    static std::unique_ptr<TJSONNumber> FromText(String text);
    String Value() const override { return text_; }
    std::unique_ptr<TJSONValue> Clone() const override;
    void write(String& out, TJSONOutput mode) const override;

private:
    TJSONNumber() = default;
    String text_;
};

class TJSONBool : public TJSONValue {
public:
    explicit TJSONBool(bool value) : value_(value) { }
    bool AsBoolean() const { return value_; }
    String Value() const override { return value_ ? u"true" : u"false"; }
    std::unique_ptr<TJSONValue> Clone() const override;
    void write(String& out, TJSONOutput mode) const override;

private:
    bool value_;
};

class TJSONNull : public TJSONValue {
public:
    String Value() const override { return u"null"; }
    std::unique_ptr<TJSONValue> Clone() const override;
    void write(String& out, TJSONOutput mode) const override;
};

struct TJSONPair {
    String JsonString;
    // A member read through a const object is itself const.
    std::experimental::propagate_const<std::unique_ptr<TJSONValue>> JsonValue;
};

class TJSONObject : public TJSONValue {
public:
    TJSONObject() = default;
    String Value() const override { return String(); }
    std::unique_ptr<TJSONValue> Clone() const override;
    void write(String& out, TJSONOutput mode) const override;

    // Appends, also when a member of that name exists already. Returns this object.
    TJSONObject* AddPair(const String& name, std::unique_ptr<TJSONValue> value);
    TJSONObject* AddPair(const String& name, const String& text);
    TJSONObject* AddPair(const String& name, const char16_t* text);

    // The first member of that exact name, or nullptr.
    TJSONValue* GetValue(const String& name);
    const TJSONValue* GetValue(const String& name) const;
    // Removes the first member of that name and hands its value back (nullptr when absent).
    std::unique_ptr<TJSONValue> RemovePair(const String& name);

    int Count() const { return static_cast<int>(pairs_.size()); }
    const TJSONPair& Pairs(int index) const { return pairs_.at(index); }

private:
    std::vector<TJSONPair> pairs_;
};

class TJSONArray : public TJSONValue {
public:
    String Value() const override { return String(); }
    std::unique_ptr<TJSONValue> Clone() const override;
    void write(String& out, TJSONOutput mode) const override;

    TJSONArray* Add(std::unique_ptr<TJSONValue> value);
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EArgumentOutOfRangeException for an index outside 0..Count()-1.
    TJSONValue* Items(int index);
    const TJSONValue* Items(int index) const;

private:
    std::vector<std::unique_ptr<TJSONValue>> items_;
};

// Reads a member of an object as text; the default applies when doc is null, not an object,
// or has no such member.
String GetValueStr(const TJSONValue* doc, const String& name, const String& def);
