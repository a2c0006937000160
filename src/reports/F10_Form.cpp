/*
 * Shows the daily closing report by pointing the embedded browser at a backend page built from the
 * current cashier, the site and the configured database. The sales window stays dimmed while the
 * report is open and is restored when it closes.
 */
#include "reports/F10_Form.h"

#include "counter/Main.h"
#include "reports/ReportScope.h"
#include "services/DM.h"
#include "services/Placement.h"

TF10_Form* F10_Form = nullptr;

TF10_Form::TF10_Form()
{
    createComponents();
}

String dailyClosingPageAddress(const String& baseAddress, const String& uid, const String& site, const String& db)
{
    // Only the three variable values are encoded; the base address and the fixed parameters are
    // used as they stand.
    return baseAddress + u"/F10_page.php?uid=" + EncodeQueryValue(uid) + u"&site=" + EncodeQueryValue(site) +
        u"&token=5937084&db=" + EncodeQueryValue(db);
}

void TF10_Form::FormShow(TObject*)
{
    SetCaption(u"日結報表 " + reportDate());
    const String uid = MainForm->labUID->Text();
    const String site = MainForm->labSite->Text();
    const String db = GetValueStr(RESTDataModule->config.get(), u"myDB", u"");
    // The browser fetches the page by itself and gets only the address: the backend client's
    // credentials stay with the backend client.
    WebBrowser1->Navigate(dailyClosingPageAddress(RESTDataModule->RESTClient1->BaseURL(), uid, site, db));
    dimSalesWindow();
    showOverSalesWindow(this, ScaledLayout1, 670, 500);
}

void TF10_Form::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
}

void TF10_Form::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}
