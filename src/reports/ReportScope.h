#pragma once
// Whose report a window asks for: the cashier's own (the site left empty in the request) or the
// whole site's (the cashier left empty), as the window's switch says, and the title naming it.
// The cashier, the site and the date are the sales window's.

#include "platform/text/SysUtils.h"

struct ReportScope {
    String uid;   // empty for the site's report
    String site;  // empty for the cashier's report
    String title;
};

ReportScope reportScope(bool singleUser);
// The date of the sales window's clock, for the windows' captions.
String reportDate();
