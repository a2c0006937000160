#pragma once
// This system's own dialog results, beside the platform's mrOk and mrCancel.

#include "platform/ui/Forms.h"

enum : int {
    // The cash and card dialogs: pay the other way instead (F1's dialog opens F2's and back).
    mrSwitchPayment = 3,
    // The invoice dialog: change the invoice's payment to card.
    mrChangeToCard = 3,
    // The invoice dialog: print the invoice again.
    mrReprint = 4,
    // The invoice dialog closed itself when its time ran out.
    mrClosedByItself = 8,
};
