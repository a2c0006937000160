#pragma once
// After-login set-up and logout helpers.

#include "platform/text/SysUtils.h"

class TMainForm;

// The closing reminder is written for the first site's codes up to "79" in ordinal order.
bool siteNeedsCardReminder(const String& site);

// Logout from the sales window: the closing report, the reminder, then the login dialog again.
void logOut(TMainForm* form);
