#include "reports/F3_Form.h"

TF3_Form* F3_Form = nullptr;

TF3_Form::TF3_Form()
{
    createComponents();
}
