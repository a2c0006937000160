#pragma once
// Message boxes of the platform.

#include "platform/ui/Forms.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

// The modal message dialog; returns mrYes, mrNo, mrOk or mrCancel.
int MessageDlg(const String& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx, TMsgDlgBtn defaultButton);
// The plain message box: the text and an OK button.
void ShowMessage(const String& msg);
