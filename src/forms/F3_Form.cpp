#include "reports/F3_Form.h"

void TF3_Form::createComponents()
{
    Name = u"F3_Form";
    SetClientSize(800, 500);
}
