#include "counter/InputNum.h"

TInputNum* InputNum = nullptr;

TInputNum::TInputNum()
{
    createComponents();
}
