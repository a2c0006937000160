#include "reports/F10_Form.h"

TF10_Form* F10_Form = nullptr;

TF10_Form::TF10_Form()
{
    createComponents();
}
