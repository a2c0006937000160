/*
 * Turns JSON text into a tree of values and writes trees back as compact JSON. Parsing runs
 * rapidjson's SAX reader over UTF-8 text, and TreeBuilder builds the tree from the reader's
 * events. Because of that, numbers keep their exact text, and objects keep member order and
 * duplicate names. Writing starts at ToJSON and goes through the virtual write, where each node
 * appends to one shared string; names and string values are escaped by writeString according to
 * the output mode. Objects and arrays own their children through unique_ptr, and Clone copies a
 * tree depth-first.
 */
#include "platform/json/JSON.h"

#include <charconv>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <utility>

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void writeString(String& out, const String& s, TJSONOutput mode)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    out += u'"';
    // Characters that stand for themselves go over in runs: names and values are mostly such.
    const auto plain = [mode](char16_t c) {
        // Below 0x80, a character is plain only if it is printable and is not a quote, backslash
        // or slash. From 0x80 up, it is plain only in NonAsciiAsIs mode, and surrogates never are,
        // so every surrogate reaches the pairing check below.
        if (c < 0x80)
            return c >= 32 && c != u'"' && c != u'\\' && c != u'/';
        return mode != TJSONOutput::Escaped && !isHighSurrogate(c) && !isLowSurrogate(c);
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (plain(s[i])) {
            size_t end = i + 1;
            while (end < s.size() && plain(s[end]))
                ++end;
            // The whole run is appended at once; i is set to the run's last index because the
            // loop's ++i moves past it.
            out.append(s, i, end - i);
            i = end - 1;
            continue;
        }
        char16_t c = s[i];
        // Half of a pair has no character to stand for, and a reader (ours included) refuses its
        // escape: it is written as the replacement character, so that what we write reads back.
        const bool pairedHigh = isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1]);
        const bool pairedLow = isLowSurrogate(c) && i > 0 && isHighSurrogate(s[i - 1]);
        if ((isHighSurrogate(c) || isLowSurrogate(c)) && !pairedHigh && !pairedLow)
            c = 0xFFFD;
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'/': out += u"\\/"; break;
        case 8: out += u"\\b"; break;
        case 9: out += u"\\t"; break;
        case 10: out += u"\\n"; break;
        case 12: out += u"\\f"; break;
        case 13: out += u"\\r"; break;
        default:
            if (c < 32 || (c >= 128 && mode == TJSONOutput::Escaped)) {
                out += u"\\u";
                out += hex[(c >> 12) & 15];
                out += hex[(c >> 8) & 15];
                out += hex[(c >> 4) & 15];
                out += hex[c & 15];
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}

// Builds our tree straight from the SAX events so that duplicate names and number texts survive.
class TreeBuilder {
public:
    static constexpr int kMaxDepth = 512;  // a hostile reply must not exhaust the stack

    bool Null() { return add(std::make_unique<TJSONNull>()); }
    bool Bool(bool b) { return add(std::make_unique<TJSONBool>(b)); }
    // A false return ends the parse with an error. With kParseNumbersAsStringsFlag the reader
    // reports every number through RawNumber instead of these.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool)
    {
        // The number's text is kept exactly as written, so "1.50" does not turn into 1.5.
        return add(TJSONNumber::FromText(UTF8Decode(std::string(str, length))));
    }
    bool String(const char* str, rapidjson::SizeType length, bool)
    {
        return add(std::make_unique<TJSONString>(UTF8Decode(std::string(str, length))));
    }
    bool StartObject() { return open(std::make_unique<TJSONObject>()); }
    bool Key(const char* str, rapidjson::SizeType length, bool)
    {
        // Each open container has one key slot. The name stored here is used by add for the value
        // that follows.
        keys_.back() = UTF8Decode(std::string(str, length));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(std::make_unique<TJSONArray>()); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    std::unique_ptr<TJSONValue> take() { return std::move(root_); }

private:
    bool add(std::unique_ptr<TJSONValue> v)
    {
        // With no open container, the value is the document itself.
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        // Only open pushes onto the stack, and it pushes only objects and arrays, so the top is
        // one of the two.
        TJSONValue* top = stack_.back().get();
        if (auto* obj = top->AsObject())
            obj->AddPair(keys_.back(), std::move(v));
        else
            top->AsArray()->Add(std::move(v));
        return true;
    }
    bool open(std::unique_ptr<TJSONValue> v)
    {
        // Up to 512 containers may be open at once; opening the 513th fails the parse. The reader
        // itself runs iteratively, so this is the only bound on nesting.
        if (static_cast<int>(stack_.size()) >= kMaxDepth)
            return false;
        stack_.push_back(std::move(v));
        keys_.emplace_back();
        return true;
    }
    bool close()
    {
        // The finished container is detached and attached to its parent, or it becomes the root
        // once the stack is empty.
        std::unique_ptr<TJSONValue> v = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return add(std::move(v));
    }

    std::vector<std::unique_ptr<TJSONValue>> stack_;
    std::vector<::String> keys_;
    std::unique_ptr<TJSONValue> root_;
};

}  // namespace

String TJSONValue::ToJSON(TJSONOutput mode) const
{
    String out;
    write(out, mode);
    return out;
}

TJSONObject* TJSONValue::AsObject() { return dynamic_cast<TJSONObject*>(this); }
const TJSONObject* TJSONValue::AsObject() const { return dynamic_cast<const TJSONObject*>(this); }
TJSONArray* TJSONValue::AsArray() { return dynamic_cast<TJSONArray*>(this); }
const TJSONArray* TJSONValue::AsArray() const { return dynamic_cast<const TJSONArray*>(this); }

// UTF-16 text is encoded as UTF-8 and parsed by the overload below.
std::unique_ptr<TJSONValue> TJSONValue::ParseJSONValue(const String& text) { return ParseJSONValue(UTF8Encode(text)); }

std::unique_ptr<TJSONValue> TJSONValue::ParseJSONValue(const std::string& utf8)
{
    TreeBuilder builder;
    rapidjson::Reader reader;
    // Bounded by the length, not by a terminating NUL: the encoding check reads the whole
    // sequence a lead byte announces, also when the text ends right after that byte.
    rapidjson::MemoryStream stream(utf8.data(), utf8.size());
    constexpr unsigned flags =
        rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
    // An embedded NUL would end the stream early and let trailing text through.
    if (!ok || stream.Tell() != utf8.size())
        return nullptr;
    // Only reached after a complete, fully consumed parse, so the root is the whole document.
    return builder.take();
}

std::unique_ptr<TJSONValue> TJSONString::Clone() const { return std::make_unique<TJSONString>(value_); }
void TJSONString::write(String& out, TJSONOutput mode) const { writeString(out, value_, mode); }

TJSONNumber::TJSONNumber(int64_t value) : text_(IntToStr(value)) { }

TJSONNumber::TJSONNumber(double value)
{
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double; for
    // example, 0.1 is written as "0.1".
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    text_ = Str(std::string(buf, res.ptr));
}

std::unique_ptr<TJSONNumber> TJSONNumber::FromText(String text)
{
    // The private default constructor leaves the text empty until it is set here; the text is not
    // checked.
    std::unique_ptr<TJSONNumber> n(new TJSONNumber());
    n->text_ = std::move(text);
    return n;
}

std::unique_ptr<TJSONValue> TJSONNumber::Clone() const { return FromText(text_); }
void TJSONNumber::write(String& out, TJSONOutput) const { out += text_; }

std::unique_ptr<TJSONValue> TJSONBool::Clone() const { return std::make_unique<TJSONBool>(value_); }
void TJSONBool::write(String& out, TJSONOutput) const { out += Value(); }

std::unique_ptr<TJSONValue> TJSONNull::Clone() const { return std::make_unique<TJSONNull>(); }
void TJSONNull::write(String& out, TJSONOutput) const { out += u"null"; }

std::unique_ptr<TJSONValue> TJSONObject::Clone() const
{
    auto copy = std::make_unique<TJSONObject>();
    for (const auto& p : pairs_)
        copy->AddPair(p.JsonString, p.JsonValue->Clone());
    return copy;
}

void TJSONObject::write(String& out, TJSONOutput mode) const
{
    out += u'{';
    bool first = true;
    for (const auto& p : pairs_) {
        if (!first)
            out += u',';
        first = false;
        writeString(out, p.JsonString, mode);
        out += u':';
        p.JsonValue->write(out, mode);
    }
    out += u'}';
}

TJSONObject* TJSONObject::AddPair(const String& name, std::unique_ptr<TJSONValue> value)
{
    // A null value is dropped without error. The object is returned so that calls can be chained.
    if (value)
        pairs_.push_back(TJSONPair{name, std::move(value)});
    return this;
}

TJSONObject* TJSONObject::AddPair(const String& name, const String& text)
{
    return AddPair(name, std::make_unique<TJSONString>(text));
}

TJSONObject* TJSONObject::AddPair(const String& name, const char16_t* text)
{
    return AddPair(name, std::make_unique<TJSONString>(String(text)));
}

TJSONValue* TJSONObject::GetValue(const String& name)
{
    // The search is done by the const overload; the const is cast away again because this object
    // is not const.
    return const_cast<TJSONValue*>(std::as_const(*this).GetValue(name));
}

const TJSONValue* TJSONObject::GetValue(const String& name) const
{
    // A linear search in insertion order, so with duplicate names the first member wins.
    for (const auto& p : pairs_)
        if (p.JsonString == name)
            return p.JsonValue.get();
    return nullptr;
}

std::unique_ptr<TJSONValue> TJSONObject::RemovePair(const String& name)
{
    for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
        if (it->JsonString == name) {
            // get_underlying reaches the unique_ptr inside propagate_const, so ownership can be
            // moved out before the pair is erased.
            std::unique_ptr<TJSONValue> v = std::move(std::experimental::get_underlying(it->JsonValue));
            pairs_.erase(it);
            return v;
        }
    }
    return nullptr;
}

std::unique_ptr<TJSONValue> TJSONArray::Clone() const
{
    auto copy = std::make_unique<TJSONArray>();
    for (const auto& v : items_)
        copy->Add(v->Clone());
    return copy;
}

void TJSONArray::write(String& out, TJSONOutput mode) const
{
    out += u'[';
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i)
            out += u',';
        items_[i]->write(out, mode);
    }
    out += u']';
}

TJSONArray* TJSONArray::Add(std::unique_ptr<TJSONValue> value)
{
    if (value)
        items_.push_back(std::move(value));
    return this;
}

String GetValueStr(const TJSONValue* doc, const String& name, const String& def)
{
    const TJSONObject* obj = doc ? doc->AsObject() : nullptr;
    const TJSONValue* v = obj ? obj->GetValue(name) : nullptr;
    // Example: for {"a":1}, name "a" gives "1", while a member holding an object gives the empty
    // text rather than def.
    return v ? v->Value() : def;
}

TJSONValue* TJSONArray::Items(int index) { return const_cast<TJSONValue*>(std::as_const(*this).Items(index)); }

const TJSONValue* TJSONArray::Items(int index) const
{
    // The bounds are checked here, so an index outside 0..Count()-1 throws instead of reading
    // outside the vector.
    if (index < 0 || index >= Count())
        throw EArgumentOutOfRangeException();
    return items_[static_cast<size_t>(index)].get();
}
