#pragma once
// One backend call of the sale under way (the next number, a save, a print record), counted by
// the sales window from its start until the handler that runs for it has returned.

#include <memory>
#include <utility>

class SaleCall {
public:
    explicit SaleCall(int& running) : running_(running) { ++running_; }
    SaleCall(const SaleCall&) = delete;
    SaleCall& operator=(const SaleCall&) = delete;

    // A failure escaping the completion handler reaches the error handler too, so both may end
    // one call: only the first end counts.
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

// Ends the call when the handler leaves its scope, by return or by exception. The calls that a
// handler starts on its way count from their own start, so a chain never looks idle between
// two of its links.
class SaleCallScope {
public:
    explicit SaleCallScope(std::shared_ptr<SaleCall> call) : call_(std::move(call)) {}
    ~SaleCallScope() { call_->end(); }
    SaleCallScope(const SaleCallScope&) = delete;
    SaleCallScope& operator=(const SaleCallScope&) = delete;

private:
    std::shared_ptr<SaleCall> call_;
};
