#pragma once
// JSON helpers shared by every window.

#include "platform/json/JSON.h"

// Reads a member as a boolean: its text, trimmed and lower-cased, "true" or "false"; anything
// else, a missing member or a missing object gives the default.
bool jsonBool(const TJSONValue* obj, const String& key, bool def);
// Appends a text member, also when one of that name exists, and returns the object.
TJSONObject* addPairStr(TJSONObject* obj, const String& key, const String& text);
