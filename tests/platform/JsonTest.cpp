#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "platform/json/JSON.h"

namespace {

std::string wire(const TJSONValue& v)
{
    return UTF8Encode(v.ToJSON());
}

TEST(JsonWriter, EscapesAsTheBackendExpects)
{
    struct Case {
        String text;
        std::string expected;
    } cases[] = {
        {u"a/b", R"({"k":"a\/b"})"},
        {u"a\tb", R"({"k":"a\tb"})"},
        {u"台", R"({"k":"\u53F0"})"},
        {String(1, char16_t(127)), "{\"k\":\"\x7F\"}"},
        {u"😀", R"({"k":"\uD83D\uDE00"})"},
        {u"\"\\\b\f\n\r", R"({"k":"\"\\\b\f\n\r"})"},
        {String(1, char16_t(1)) + String(1, char16_t(31)), R"({"k":"\u0001\u001F"})"},
        {String(1, char16_t(0x80)) + u"é", R"({"k":"\u0080\u00E9"})"},
    };
    for (const auto& c : cases) {
        TJSONObject o;
        o.AddPair(u"k", c.text);
        EXPECT_EQ(wire(o), c.expected);
    }
    EXPECT_EQ(wire(TJSONObject()), "{}");
}

// What is read through a const document cannot change it.
static_assert(std::is_same_v<decltype(std::declval<const TJSONObject&>().GetValue(u"")), const TJSONValue*>);
static_assert(std::is_same_v<decltype(std::declval<const TJSONArray&>().Items(0)), const TJSONValue*>);
static_assert(std::is_same_v<decltype(std::declval<const TJSONObject&>().Pairs(0).JsonValue.get()), const TJSONValue*>);
static_assert(std::is_same_v<decltype(std::declval<TJSONObject&>().GetValue(u"")), TJSONValue*>);

TEST(JsonWriter, KeepsInsertionOrderTypesAndDuplicates)
{
    TJSONObject o;
    o.AddPair(u"z", std::make_unique<TJSONNumber>(int64_t(262151)));
    o.AddPair(u"a", u"x");
    o.AddPair(u"m", std::make_unique<TJSONBool>(false));
    o.AddPair(u"a", u"second");
    EXPECT_EQ(wire(o), R"({"z":262151,"a":"x","m":false,"a":"second"})");
    EXPECT_EQ(o.GetValue(u"a")->Value(), u"x");
    auto removed = o.RemovePair(u"a");
    ASSERT_TRUE(removed);
    EXPECT_EQ(o.GetValue(u"a")->Value(), u"second");
}

TEST(JsonWriter, NonAsciiAsIsForFilesMeantForPeople)
{
    TJSONObject o;
    o.AddPair(u"n", u"紅茶/1");
    EXPECT_EQ(UTF8Encode(o.ToJSON(TJSONOutput::NonAsciiAsIs)), "{\"n\":\"紅茶\\/1\"}");
}

TEST(JsonParser, NeverThrowsAndGivesNoValueForBadText)
{
    for (std::string bad :
         {"abc", "", "{", "{\"a\":1}x", "[1,]", "<html><body>ok</body></html>", "{\"a\":\"\\uD800\"}"})
        EXPECT_EQ(TJSONValue::ParseJSONValue(bad), nullptr) << bad;
    std::string deep(100000, '[');
    EXPECT_EQ(TJSONValue::ParseJSONValue(deep + std::string(100000, ']')), nullptr);
    // A NUL byte does not end the text: a document with a NUL and more text behind it is none,
    // given as bytes or as text.
    using namespace std::string_literals;
    for (const std::string& bad :
         {"{\"a\":1}\0x"s, "[1]\0"s, "\"ok\"\0\0{}"s, "{\"status\":\"OK\"}\0{\"status\":\"ERR\"}"s}) {
        EXPECT_EQ(TJSONValue::ParseJSONValue(bad), nullptr) << bad.size();
        EXPECT_EQ(TJSONValue::ParseJSONValue(UTF8Decode(bad)), nullptr) << bad.size();
    }
}

// A text whose last byte announces a longer UTF-8 sequence, inside an unterminated string, held
// in a buffer exactly as long as the text: the parser must look no further than its end (the
// sanitizer build reports any byte read beyond it).
TEST(JsonParser, ReadsNoFurtherThanTheEndOfTheText)
{
    const std::string head = R"({"result":"ok","name":"abcdef)";
    for (std::string tail : {"\xC2", "\xE5", "\xE5\x80", "\xED", "\xF0", "\xF0\x9F\x98", "\xF4", "\\", "\\u53"}) {
        std::string text = head + tail;
        text.shrink_to_fit();
        ASSERT_EQ(text.capacity(), text.size());
        EXPECT_EQ(TJSONValue::ParseJSONValue(text), nullptr) << tail.size();
    }
    // The same bound holds for a text that is complete: nothing after its end is read.
    std::string complete = R"({"result":"ok","name":"å°"})";
    complete.shrink_to_fit();
    ASSERT_NE(TJSONValue::ParseJSONValue(complete), nullptr);
}

// Half of a surrogate pair cannot be written as its own escape (no reader takes it back): the
// writer puts the replacement character in its place, and what it writes parses to the same text.
TEST(JsonWriter, HalfAPairIsWrittenSoThatItReadsBack)
{
    struct Case {
        String text;
        std::string escaped;
        std::string asIs;
    } cases[] = {
        {String(1, char16_t(0xD800)), R"({"k":"\uFFFD"})", "{\"k\":\"\xEF\xBF\xBD\"}"},
        {String(1, char16_t(0xDFFF)) + u"a", R"({"k":"\uFFFDa"})",
         "{\"k\":\"\xEF\xBF\xBD"
         "a\"}"},
        {u"a" + String(1, char16_t(0xDBFF)) + u"b", R"({"k":"a\uFFFDb"})",
         "{\"k\":\"a\xEF\xBF\xBD"
         "b\"}"},
        // low before high: two halves, no pair
        {String(1, char16_t(0xDC00)) + String(1, char16_t(0xD800)), R"({"k":"\uFFFD\uFFFD"})",
         "{\"k\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
        // a whole pair stays a pair, also next to a lone half
        {String(1, char16_t(0xD800)) + u"😀", R"({"k":"\uFFFD\uD83D\uDE00"})",
         "{\"k\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"},
    };
    for (const auto& c : cases) {
        TJSONObject o;
        o.AddPair(c.text, c.text);
        const std::string escaped = wire(o);
        const std::string asIs = UTF8Encode(o.ToJSON(TJSONOutput::NonAsciiAsIs));
        EXPECT_EQ(escaped.substr(escaped.find(':') + 1), c.escaped.substr(c.escaped.find(':') + 1));
        EXPECT_EQ(asIs.substr(asIs.find(':') + 1), c.asIs.substr(c.asIs.find(':') + 1));
        for (const std::string& written : {escaped, asIs}) {
            auto back = TJSONValue::ParseJSONValue(written);
            ASSERT_NE(back, nullptr) << written;
            EXPECT_EQ(wire(*back), escaped);
        }
    }
}

TEST(JsonParser, KeepsNumberTextDuplicatesAndOrder)
{
    auto v = TJSONValue::ParseJSONValue(
        std::string(R"({"n":1.50,"big":12345678901234567890,"a":1,"a":2,"s":"\u53F0\/","t":true,"z":null})"));
    ASSERT_TRUE(v);
    const TJSONObject* o = v->AsObject();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetValue(u"n")->Value(), u"1.50");
    EXPECT_EQ(o->GetValue(u"big")->Value(), u"12345678901234567890");
    EXPECT_EQ(o->GetValue(u"a")->Value(), u"1");
    EXPECT_EQ(o->Count(), 7);
    EXPECT_EQ(o->GetValue(u"s")->Value(), u"台/");
    EXPECT_EQ(o->GetValue(u"t")->Value(), u"true");
    EXPECT_EQ(o->GetValue(u"z")->Value(), u"null");
    EXPECT_EQ(wire(*v), R"({"n":1.50,"big":12345678901234567890,"a":1,"a":2,"s":"\u53F0\/","t":true,"z":null})");
}

TEST(JsonRead, GetValueStrDefaults)
{
    auto arr = TJSONValue::ParseJSONValue(std::string("[1]"));
    EXPECT_EQ(GetValueStr(nullptr, u"a", u"d"), u"d");
    EXPECT_EQ(GetValueStr(arr.get(), u"a", u"d"), u"d");
    auto obj = TJSONValue::ParseJSONValue(std::string(R"({"a":{"b":1},"c":[1]})"));
    EXPECT_EQ(GetValueStr(obj.get(), u"a", u"d"), u"");
    EXPECT_EQ(GetValueStr(obj.get(), u"c", u"d"), u"");
    EXPECT_EQ(GetValueStr(obj.get(), u"x", u"d"), u"d");
}

}  // namespace
