#pragma once

#include "platform/ui/Forms.h"

class TF10_Form : public TForm {
public:
    TF10_Form();

private:
    void createComponents();  // the window's layout
};

extern TF10_Form* F10_Form;
