#include "counter/F1_Form.h"

void TF1_Form::createComponents()
{
    Name = u"F1_Form";
    SetClientSize(500, 350);
}
