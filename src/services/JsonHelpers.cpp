/*
 * Reads a tolerant boolean from a JSON member and appends or replaces members of an object,
 * returning the object for chaining.
 */
#include "services/JsonHelpers.h"

bool jsonBool(const TJSONValue* obj, const String& key, bool def)
{
    const TJSONObject* o = obj ? obj->AsObject() : nullptr;
    const TJSONValue* v = o ? o->GetValue(key) : nullptr;
    if (!v)
        return def;
    const String text = LowerCase(Trim(v->Value()));
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return def;
}

TJSONObject* addPairStr(TJSONObject* obj, const String& key, const String& text)
{
    obj->AddPair(key, text);
    return obj;
}

TJSONObject* replacePair(TJSONObject* obj, const String& key, std::unique_ptr<TJSONValue> value)
{
    // RemovePair is repeated until it finds none, so duplicates left by addPairStr all go before
    // the one new value.
    while (obj->RemovePair(key)) {
    }
    obj->AddPair(key, std::move(value));
    return obj;
}
