#include "reports/F10_Form.h"

void TF10_Form::createComponents()
{
    Name = u"F10_Form";
    SetClientSize(800, 600);
}
