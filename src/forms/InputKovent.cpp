#include "counter/InputKovent.h"

void TInputKovent::createComponents()
{
    Name = u"InputKovent";
    SetClientSize(400, 250);
}
