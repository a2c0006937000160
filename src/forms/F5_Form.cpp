#include "reports/F5_Form.h"

void TF5_Form::createComponents()
{
    Name = u"F5_Form";
    SetClientSize(700, 500);
}
