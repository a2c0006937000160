#pragma once
// The one way the program calls its backend. Every call goes through the data module's one
// request and response; the steps happen in the order the caller writes them, so each window
// keeps its own order of side effects:
//
//     BackendCall(u"saveInvoice.php")          the resource, parameters and body emptied
//         .body(invoice)                       the body's JSON text taken now
//         .busy(indicator)                     the indicator switched on now
//         .start([...] { ... });               the exchange runs on a worker; returns at once
//
// A failure of the exchange itself (no answer, a time-out, a status of 500 or above) switches
// the indicator off, shows the connection failure and runs the call's follow-up; the reply
// handler sees every other answer and reads it through replyStatus, replyFailure and parseReply.
//
// Each call switches its indicator on once and off once: off where its handler calls
// endCallBusy, before a failure box, or at the latest when its handler returns. An indicator
// shared by several calls can therefore count the calls in flight.

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "platform/json/JSON.h"
#include "platform/text/SysUtils.h"

// What the cashier reads when the exchange itself failed; the failure's own text never shows.
inline const String kConnectionFailure = u"連線錯誤或逾時";

// What becomes of an exception that escapes the reply handler.
enum class HandlerFailures {
    // Passed on to the call's failure path, which shows the connection failure.
    passedOn,
    // The framework's exceptions are shown with their own text, after the indicator went off.
    shown,
    // Any exception is shown with its own text, so that a failure of the next steps that the
    // handler runs inline never passes for a connection failure.
    allShown,
};

class BackendCall {
public:
    // Sets the request's resource and empties its parameters and body.
    explicit BackendCall(const String& resource);
    BackendCall(const BackendCall&) = delete;
    BackendCall& operator=(const BackendCall&) = delete;

    // Attaches the document as the body; its text is taken now, so later changes to a kept
    // document do not reach this call. No document: the call carries no body.
    BackendCall& body(const TJSONObject* document);
    // Attaches a temporary object of text members, in the order given.
    BackendCall& body(std::initializer_list<std::pair<String, String>> members);
    // Switches the indicator on now; the call switches it off once: by endCallBusy in its
    // handler, before it shows a failure, or when its handler returns.
    BackendCall& busy(std::function<void(bool busy)> indicator);
    // Runs once, when the first handler that runs for the call returns, by return or by
    // exception: until then the call counts as running for whoever waits on it.
    BackendCall& onEnd(std::function<void()> ended);
    // Runs after a failure was shown, by the connection failure or by the reply handler.
    BackendCall& afterFailure(std::function<void()> followUp);
    BackendCall& handlerFailures(HandlerFailures how);
    // Asked when the answer or the failure comes: when the call no longer counts (a newer call
    // of the same window has taken its place, or the window it fills has closed), it ends there,
    // without running its handler, showing anything or touching the indicator.
    BackendCall& ignoredUnless(std::function<bool()> stillWanted);

    // Starts the exchange and returns at once; onReply runs on the UI thread for every answer
    // with a status below 500.
    void start(std::function<void()> onReply);
    // Starts an exchange that nobody waits for: no handler runs and no failure is shown.
    void send();

private:
    std::function<void(bool)> busy_;
    std::function<void()> ended_;
    std::function<void()> followUp_;
    std::function<bool()> wanted_;
    HandlerFailures failures_ = HandlerFailures::passedOn;
    bool busyOn_ = false;
};

// Switches off the indicator of the call whose handler runs now (the innermost, when a handler
// runs inside another one's dialog); nothing when no handler runs or it is off already.
void endCallBusy();

// The status code of the reply in hand; a missing code (0) counts as -1.
int replyStatus();
// A step's failure text for the reply in hand: its prefix (ending in a blank), the status code,
// a blank and the reason phrase.
String replyFailure(const String& prefix);
// The reply in hand parsed as JSON; no value when the text is not JSON.
std::unique_ptr<TJSONValue> parseReply();
