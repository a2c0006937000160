#include "reports/F5_Form.h"

TF5_Form* F5_Form = nullptr;

TF5_Form::TF5_Form()
{
    createComponents();
}

void TF5_Form::getF5()
{
}
