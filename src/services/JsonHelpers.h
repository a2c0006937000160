#pragma once
// JSON helpers shared by every window.

#include "platform/json/JSON.h"

// Reads a member as a boolean: its text, trimmed and lower-cased, "true" or "false"; anything
// else, a missing member or a missing object gives the default.
bool jsonBool(const TJSONValue* obj, const String& key, bool def);
// Appends a text member, also when one of that name exists, and returns the object.
TJSONObject* addPairStr(TJSONObject* obj, const String& key, const String& text);
// Sets a member for every reader: the members of that name that were there go, and the value is
// appended. For outcomes that change (whether an invoice was printed, whether it is a reprint),
// where a reader must see the latest one.
TJSONObject* replacePair(TJSONObject* obj, const String& key, std::unique_ptr<TJSONValue> value);
