#pragma once

#include "platform/ui/Forms.h"

class TInputKovent : public TForm {
public:
    TInputKovent();

private:
    void createComponents();  // the window's layout
};

extern TInputKovent* InputKovent;
