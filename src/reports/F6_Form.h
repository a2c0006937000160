#pragma once

#include "platform/ui/Forms.h"

class TF6_Form : public TForm {
public:
    TF6_Form();

private:
    void createComponents();  // the window's layout
};

extern TF6_Form* F6_Form;
