#include "counter/InputNum.h"

void TInputNum::createComponents()
{
    Name = u"InputNum";
    SetClientSize(400, 200);
}
