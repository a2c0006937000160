#pragma once
// One backend call that works on the current invoice (the menu, the next number, a save, a print
// record, or a lookup that replaces the invoice), counted by the sales window from its start until
// the handler that runs for it has returned. The calls that a handler starts on its way count from their own
// start, so a chain never looks idle between two of its links.

class SaleCall {
public:
    explicit SaleCall(int& running) : running_(running) { ++running_; }
    SaleCall(const SaleCall&) = delete;
    SaleCall& operator=(const SaleCall&) = delete;

    // Ending a call twice counts once.
    void end()
    {
        if (!ended_) {
            ended_ = true;
            --running_;
        }
    }

private:
    int& running_;
    bool ended_ = false;
};
