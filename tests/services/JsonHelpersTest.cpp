/*
 * Checks that jsonBool returns the default for a null document and for every value other than a
 * JSON boolean or a string that reads as true or false, and that addPairStr appends a second pair
 * under a key it already has.
 */
#include <gtest/gtest.h>

#include "services/JsonHelpers.h"

namespace {

TEST(JsonBool, Table)
{
    auto doc = TJSONValue::ParseJSONValue(std::string(
        R"({"a":" TRUE\t","b":"1","c":"yes","d":"","e":false,"f":true,"g":"False","h":null,"i":{},"j":1})"));
    struct Case {
        const char16_t* key;
        bool def;
        bool expected;
    } cases[] = {{u"a", false, true},  {u"b", false, false}, {u"b", true, true},   {u"c", true, true},
                 {u"d", false, false}, {u"e", true, false},  {u"f", false, true},  {u"g", true, false},
                 {u"h", true, true},   {u"i", true, true},   {u"j", false, false}, {u"missing", true, true}};
    // Each case's key is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(jsonBool(doc.get(), c.key, c.def), c.expected) << UTF8Encode(c.key);
    EXPECT_TRUE(jsonBool(nullptr, u"a", true));
    EXPECT_FALSE(jsonBool(nullptr, u"a", false));
}

TEST(AddPairStr, AppendsEvenWhenTheKeyExists)
{
    TJSONObject o;
    EXPECT_EQ(addPairStr(addPairStr(&o, u"k", u"1"), u"k", u"2"), &o);
    EXPECT_EQ(UTF8Encode(o.ToJSON()), R"({"k":"1","k":"2"})");
    // A lookup by the duplicated key finds the first pair.
    EXPECT_EQ(GetValueStr(&o, u"k", u""), u"1");
}

}  // namespace
