#pragma once

#include "platform/ui/Forms.h"

class TF1_Form : public TForm {
public:
    TF1_Form();

private:
    void createComponents();  // the window's layout
};

extern TF1_Form* F1_Form;
