#pragma once
// Where the dialogs stand and how the sales window looks behind them. Every dialog is sized from the
// sales window's layout and centred over it; the sales window registers itself here when it is made,
// so the dialogs of every subsystem (and the login dialog above them) reach it without knowing it.

#include "platform/ui/Forms.h"

// The sales window and its scaling layout; a second registration replaces the first, and
// forgetSalesWindow clears it when that window goes.
void registerSalesWindow(TForm* window, TScaledLayout* layout);
void forgetSalesWindow(TForm* window);

// The dialogs' scale: the sales window's layout height over 600, held in single precision.
float salesWindowScale();
// The geometry shared by the dialogs: the design size scaled by salesWindowScale (the products in
// double precision, fractions dropped), centred over the sales window, raised by the pixels given.
void showOverSalesWindow(TForm* dialog, TScaledLayout* layout, float designWidth, float designHeight, int raisedBy = 0);
// A window placed as a dialog of its present design size (its layout's) is: for a window that sizes
// itself only once its reply is in, so that it stands over the sales window, at its scale, also
// when no reply comes.
void placeOverSalesWindow(TForm* dialog, TScaledLayout* layout, int raisedBy = 0);
// While a dialog is open the sales window is drawn at half opacity; closing it restores it.
void dimSalesWindow();
void undimSalesWindow();

// The common repaint of every form 300 ms after its scaling layout was resized.
void repaintLater(TForm* form);
