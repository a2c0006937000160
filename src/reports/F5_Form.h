#pragma once

#include "platform/ui/Forms.h"

class TF5_Form : public TForm {
public:
    TF5_Form();

private:
    void createComponents();  // the window's layout
};

extern TF5_Form* F5_Form;
