#pragma once

#include "platform/ui/Forms.h"

class TF5_Form : public TForm {
public:
    TF5_Form();

    // Requests the statistics afresh and fills the window from the reply.
    void getF5();

private:
    void createComponents();  // the window's layout
};

extern TF5_Form* F5_Form;
