#pragma once
// After-login set-up and logout helpers.

#include "platform/text/SysUtils.h"

// The closing reminder is written for the first site's codes up to "79" in ordinal order.
bool siteNeedsCardReminder(const String& site);
