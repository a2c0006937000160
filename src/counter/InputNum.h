#pragma once

#include "platform/ui/Forms.h"

class TInputNum : public TForm {
public:
    TInputNum();

private:
    void createComponents();  // the window's layout
};

extern TInputNum* InputNum;
