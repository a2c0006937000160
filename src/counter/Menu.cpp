// The menu of admission kinds and the two order grids it fills.

#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Dialogs.h"
#include "services/BackendCall.h"
#include "services/DM.h"

namespace {

// The kinds of a menu page, or nullptr when the page has no member data. A page index beyond the
// menu or a menu that is not an array of page objects is a failure of the display.
const TJSONArray* pageKinds(const TJSONValue* menu, int64_t page)
{
    const TJSONArray* pages = menu->AsArray();
    if (!pages || page < 0 || page >= pages->Count())
        throw Exception(u"menu page " + IntToStr(page) + u" missing");
    const TJSONObject* object = pages->Items(static_cast<int>(page))->AsObject();
    if (!object)
        throw Exception(u"menu page " + IntToStr(page) + u" is no object");
    const TJSONValue* data = object->GetValue(u"data");
    if (!data)
        return nullptr;
    const TJSONArray* kinds = data->AsArray();
    if (!kinds)
        throw Exception(u"menu page " + IntToStr(page) + u" has no list of kinds");
    return kinds;
}

}  // namespace

void TMainForm::doF4()
{
    getMenu();
    TTask::Run([this] {
        TThread::Sleep(500);
        TThread::Synchronize([this] {
            StringGrid1->SetSelected(0);
            StringGrid2->SetSelected(-1);
            StringGrid1->SetFocus();
        });
    });
}

void TMainForm::getMenu()
{
    TRESTDataModule* dm = RESTDataModule;
    StringGrid1->SetRowCount(0);
    StringGrid2->SetRowCount(0);
    // The menu's display asks for the next number: until then the number in use is the last one.
    BackendCall(u"getMenu.php?mySite=" + EncodeQueryValue(GetValueStr(dm->loginInfo.get(), u"site", u"ERR")))
        .busy([this](bool busy) { setBusy(busy); })
        .onEnd([call = beginSaleCall()] { call->end(); })
        .afterFailure([this] { showMenu(); })
        .start([this, dm] {
            endCallBusy();
            if (replyStatus() == 200)
                dm->menuData = parseReply();
            else
                showInfo(replyFailure(u"選單取得網路失敗 "));
            showMenu();
        });
}

void TMainForm::fillGridRows(TStringGrid* grid, const TJSONArray* kinds, bool displayDefaults)
{
    // The menu's member of each column up to the kind id; the factor starts empty.
    static const char16_t* const members[orderFactor] = {u"item", u"price", u"count", u"total", u"cat", u"id"};
    const int rows = std::min(kinds->Count(), 10);
    grid->SetRowCount(rows);
    for (int j = 0; j < rows; ++j) {
        const TJSONValue* kind = kinds->Items(j);
        for (int col = orderName; col < orderFactor; ++col) {
            // The menu display shows "ERR" for a missing name and "0" for a missing number; a page
            // change leaves missing members empty.
            const String fallback = !displayDefaults
                ? String()
                : (col == orderName || col >= orderCategory ? String(u"ERR") : String(u"0"));
            grid->SetCells(col, j, GetValueStr(kind, members[col], fallback));
        }
        grid->SetCells(orderFactor, j, u"");
    }
}

void TMainForm::showMenu()
{
    TRESTDataModule* dm = RESTDataModule;
    try {
        StringGrid1->SetRowCount(10);
        StringGrid2->SetRowCount(10);
        for (TStringGrid* g : {StringGrid1, StringGrid2})
            for (int row = 0; row < 10; ++row)
                for (int col = 0; col < orderColumnCount; ++col)
                    g->SetCells(col, row, u"");
        if (StringGrid2->Tag == 0)
            StringGrid2->Tag = 1;
        if (dm->menuData) {
            if (const TJSONArray* kinds = pageKinds(dm->menuData.get(), 0))
                fillGridRows(StringGrid1, kinds, true);
            if (const TJSONArray* kinds = pageKinds(dm->menuData.get(), StringGrid2->Tag))
                fillGridRows(StringGrid2, kinds, true);
        }
    } catch (const Exception&) {
        showInfo(u"選單顯示失敗");
        return;
    }
    getInvNo(u"", 0);
}

void TMainForm::doF12()
{
    TRESTDataModule* dm = RESTDataModule;
    if (!dm->menuData) {
        focusSelectedGrid();
        return;
    }
    const TJSONArray* pages = dm->menuData->AsArray();
    int64_t page = StringGrid2->Tag + 1;
    if (pages && page == pages->Count())
        page = 1;
    const TJSONArray* kinds = nullptr;
    try {
        kinds = pageKinds(dm->menuData.get(), page);
    } catch (const Exception&) {
        kinds = nullptr;
    }
    if (!kinds) {
        // A page that is not there (a menu that shrank, a page without kinds) leaves the grid as
        // it is, as the display does in the same case.
        showInfo(u"選單顯示失敗");
        focusSelectedGrid();
        return;
    }
    StringGrid2->Tag = page;
    fillGridRows(StringGrid2, kinds, false);
    calcTotal();
}
