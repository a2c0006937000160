/*
 * Builds a report's request scope and title from the sales window's cashier, site and clock
 * labels.
 */
#include "reports/ReportScope.h"

#include "counter/Main.h"

ReportScope reportScope(bool singleUser)
{
    ReportScope scope;
    if (singleUser) {
        scope.uid = MainForm->labUID->Text();
        scope.title = scope.uid + u"【" + MainForm->labUName->Text() + u"】";
    } else {
        scope.site = MainForm->labSite->Text();
        scope.title = scope.site + MainForm->labSiteName->Text();
    }
    return scope;
}

String reportDate()
{
    // Copy counts from 1: this is the clock text's first ten characters.
    return Copy(MainForm->labDateTime->Text(), 1, 10);
}
