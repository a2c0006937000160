#include "reports/F6_Form.h"

TF6_Form* F6_Form = nullptr;

TF6_Form::TF6_Form()
{
    createComponents();
}
