#include "counter/F1_Form.h"

TF1_Form* F1_Form = nullptr;

TF1_Form::TF1_Form()
{
    createComponents();
}
