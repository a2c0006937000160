#include "counter/F2_Form.h"

void TF2_Form::createComponents()
{
    Name = u"F2_Form";
    SetClientSize(500, 350);
}
