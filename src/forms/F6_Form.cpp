#include "reports/F6_Form.h"

void TF6_Form::createComponents()
{
    Name = u"F6_Form";
    SetClientSize(700, 500);
}
