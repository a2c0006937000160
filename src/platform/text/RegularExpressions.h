#pragma once
// The whole-input regular-expression test that validates typed and scanned codes.

#include "platform/text/SysUtils.h"

// True when the pattern matches the whole input, from its first to its last code unit: a "$"
// before a final line feed does not count as the end. Patterns run in UTF-16 mode with any line
// break as newline and without Unicode properties, so "\d" and "[A-Z]" take ASCII characters
// only, and matching is case-sensitive. Input that is no valid UTF-16 (a lone surrogate) never
// matches. A pattern that does not compile raises Exception.
bool IsWholeMatch(const String& input, const String& pattern);
