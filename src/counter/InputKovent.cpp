#include "counter/InputKovent.h"

TInputKovent* InputKovent = nullptr;

TInputKovent::TInputKovent()
{
    createComponents();
}
