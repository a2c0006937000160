#pragma once

#include "platform/ui/Forms.h"

class TF2_Form : public TForm {
public:
    TF2_Form();

private:
    void createComponents();  // the window's layout
};

extern TF2_Form* F2_Form;
