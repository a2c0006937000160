#include "counter/F2_Form.h"

TF2_Form* F2_Form = nullptr;

TF2_Form::TF2_Form()
{
    createComponents();
}
