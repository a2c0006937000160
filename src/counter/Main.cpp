/*
 * Sets up and runs the sales window's own events. The constructor builds the layout, registers the
 * window for placement and then runs FormCreate; the destructor unregisters it. The logout flow is
 * kept in a file-local function set by registerLogout, and both F9 and a close request run it
 * through doF9. The two grids share one selection: selecting a cell in one clears the other, and
 * focusSelectedGrid focuses whichever still holds it.
 */
#include "counter/Main.h"

#include <cstdlib>
#include <ctime>

#include "platform/threading/Threading.h"
#include "platform/ui/Dialogs.h"
#include "services/DM.h"
#include "services/Placement.h"

TMainForm* MainForm = nullptr;

TMainForm::TMainForm()
{
    currentInvNo = String();
    createComponents();
    registerSalesWindow(this, ScaledLayout1);
    // FormCreate reads the grids and labels, so it must run after createComponents.
    FormCreate(this);
}

TMainForm::~TMainForm()
{
    forgetSalesWindow(this);
}

namespace {
std::function<void(TMainForm*)> logoutFlow;
}

void registerLogout(std::function<void(TMainForm*)> logout)
{
    logoutFlow = std::move(logout);
}

void TMainForm::doF9()
{
    // With no flow registered, F9 and closing do nothing.
    if (logoutFlow)
        logoutFlow(this);
}

void TMainForm::showInfo(const String& text)
{
    MessageDlg(text, TMsgDlgType::mtInformation, mbOK, 0, mbOK);
}

void TMainForm::FormCreate(TObject*)
{
    const int w = Screen::Width(), h = Screen::Height();
    // Near-4:3 check with a tolerance of 9: 1024x768 gives 0 and 1280x958 gives 8, both matching;
    // 1366x768 gives 1026, which does not.
    if (std::abs(3 * w - 4 * h) <= 9)
        SetFill(TAlphaColors::Steelblue);  // a 4:3 desktop shows the background rectangles' colour
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    StringGrid1->OnKeyDown = [this](TObject* s, uint16_t& k, char16_t& c, TShiftState sh) {
        StringGridKeyDown(s, k, c, sh);
    };
    // One handler serves both grids and tells them apart by Sender.
    StringGrid2->OnKeyDown = StringGrid1->OnKeyDown;
    SetCaption(GetValueStr(RESTDataModule ? RESTDataModule->config.get() : nullptr, u"myCaption", u""));
    labTitle->SetText(GetValueStr(RESTDataModule ? RESTDataModule->config.get() : nullptr, u"myTitle", u""));
    // The clock's label holds the date and time from the start, not its design text until the first
    // tick: a report opened at once takes its date from it.
    ClockTimer(Clock);
    Maximize();
}

void TMainForm::ClockTimer(TObject*)
{
    labDateTime->SetText(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", TDateTime::Now()));
}

void TMainForm::FormShow(TObject*)
{
    for (TStringGrid* g : {StringGrid1, StringGrid2}) {
        g->HideScrollBars();
        g->SetColumnIndex(-1);
    }
}

void TMainForm::FormResize(TObject*)
{
    focusSelectedGrid();
}

void TMainForm::FormCloseQuery(TObject*, bool& CanClose)
{
    // The close is always refused here, and with no logout flow registered the window stays open.
    CanClose = false;
    doF9();
}

void TMainForm::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}

void TMainForm::focusSelectedGrid()
{
    if (StringGrid1->Selected() != -1)
        StringGrid1->SetFocus();
    else
        StringGrid2->SetFocus();
}

void TMainForm::StringGridSelectCell(TObject* Sender, int, int, bool&)
{
    TStringGrid* other = Sender == StringGrid1 ? StringGrid2 : StringGrid1;
    other->SetSelected(-1);
}

void TMainForm::StringGridSelChanged(TObject* Sender)
{
    static_cast<TStringGrid*>(Sender)->SetColumnIndex(-1);
}
