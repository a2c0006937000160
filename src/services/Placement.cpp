/*
 * Keeps the registered sales window and its scaling layout in file-level state, from which every
 * dialog's size, position and the sales window's dimming derive; registerSalesWindow must run
 * first.
 */
#include "services/Placement.h"

#include "platform/threading/Threading.h"

namespace {
TForm* salesWindow = nullptr;
TScaledLayout* salesLayout = nullptr;
}  // namespace

void registerSalesWindow(TForm* window, TScaledLayout* layout)
{
    salesWindow = window;
    salesLayout = layout;
}

void forgetSalesWindow(TForm* window)
{
    if (salesWindow != window)
        return;
    // Cleared only for the window that registered, so a replaced window going later leaves the
    // newer registration intact.
    salesWindow = nullptr;
    salesLayout = nullptr;
}

float salesWindowScale()
{
    return static_cast<float>(salesLayout->PixelHeight()) / 600.0f;
}

void showOverSalesWindow(TForm* dialog, TScaledLayout* layout, float designWidth, float designHeight, int raisedBy)
{
    layout->OriginalWidth = designWidth;
    layout->OriginalHeight = designHeight;
    // The scale is held in single precision, its products are formed in double precision: a
    // single-precision product would round 1.28 * 500 up to 640 where the size is 639.
    const float scale = salesWindowScale();
    dialog->SetClientSize(static_cast<int>(static_cast<double>(scale) * designWidth),
                          static_cast<int>(static_cast<double>(scale) * designHeight));
    // Centres by the dialog's outer size after the resize above: a 1024-wide sales window at left
    // 0 and a 640-wide dialog give left 192; raisedBy moves it up.
    dialog->SetPosition(salesWindow->FormLeft() + (salesWindow->FormWidth() - dialog->FormWidth()) / 2,
                        salesWindow->FormTop() + (salesWindow->FormHeight() - dialog->FormHeight()) / 2 - raisedBy);
}

void placeOverSalesWindow(TForm* dialog, TScaledLayout* layout, int raisedBy)
{
    showOverSalesWindow(dialog, layout, layout->OriginalWidth, layout->OriginalHeight, raisedBy);
}

void dimSalesWindow()
{
    salesLayout->SetOpacity(0.5f);
}

void undimSalesWindow()
{
    salesLayout->SetOpacity(1);
}

void repaintLater(TForm* form)
{
    // Waits on a worker so the UI thread is not held, then invalidates on the UI thread through
    // Synchronize.
    TTask::Run([form] {
        TThread::Sleep(300);
        TThread::Synchronize([form] { form->Invalidate(); });
    });
}
