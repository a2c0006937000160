#pragma once

#include "platform/ui/Forms.h"

class TF3_Form : public TForm {
public:
    TF3_Form();

private:
    void createComponents();  // the window's layout
};

extern TF3_Form* F3_Form;
