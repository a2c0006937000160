#include "services/BackendCall.h"

#include <vector>

#include "platform/ui/Dialogs.h"
#include "services/DM.h"

namespace {

// What both handlers of one call share. Touched on the UI thread only.
struct CallEnd {
    std::function<void(bool)> busy;
    std::function<void()> ended;
    std::function<void()> followUp;
    HandlerFailures failures;
    bool busyOn = false;
    std::function<bool()> wanted;
    bool over = false;
    bool dropped = false;

    // A call that no longer counts leaves the indicator to the call that took its place.
    bool ignored()
    {
        if (wanted && !wanted())
            dropped = true;
        return dropped;
    }

    // Each call switches its indicator off once, however many of its steps ask for it, so that
    // an indicator shared by several calls can count the calls in flight.
    void endBusy()
    {
        if (busyOn && !dropped) {
            busyOn = false;
            busy(false);
        }
    }

    // An exception escaping the reply handler reaches the error handler too, so both may end
    // one call: only the first end counts.
    void end()
    {
        if (!over) {
            over = true;
            if (ended)
                ended();
        }
    }

    void fail(const String& message)
    {
        endBusy();
        MessageDlg(message, TMsgDlgType::mtInformation, mbOK, 0, mbOK);
        if (followUp)
            followUp();
    }
};

// The calls whose handlers run now, innermost last: handlers nest only through the modal loops
// that a handler opens, so the last one is the handler running at this moment.
std::vector<CallEnd*> handling;

// Ends the call when a handler leaves, also by exception; a failure box shown by the handler is
// still part of the call. A call whose handler has returned is no longer in flight, so its
// indicator is off by then whatever the handler did.
class HandlerScope {
public:
    explicit HandlerScope(CallEnd& call) : call_(call) { handling.push_back(&call); }
    ~HandlerScope()
    {
        handling.pop_back();
        call_.endBusy();
        call_.end();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    CallEnd& call_;
};

}  // namespace

BackendCall::BackendCall(const String& resource)
{
    TRESTRequest* request = RESTDataModule->RESTRequest1;
    request->SetResource(resource);
    request->Params.Clear();
    request->ClearBody();
}

BackendCall& BackendCall::body(const TJSONObject* document)
{
    if (document)
        RESTDataModule->RESTRequest1->AddBody(document, TRESTObjectOwnership::ooApp);
    return *this;
}

BackendCall& BackendCall::body(std::initializer_list<std::pair<String, String>> members)
{
    TJSONObject document;
    for (const auto& [name, text] : members)
        document.AddPair(name, text);
    return body(&document);
}

BackendCall& BackendCall::busy(std::function<void(bool busy)> indicator)
{
    busy_ = std::move(indicator);
    busy_(true);
    busyOn_ = true;
    return *this;
}

BackendCall& BackendCall::onEnd(std::function<void()> ended)
{
    ended_ = std::move(ended);
    return *this;
}

BackendCall& BackendCall::afterFailure(std::function<void()> followUp)
{
    followUp_ = std::move(followUp);
    return *this;
}

BackendCall& BackendCall::handlerFailures(HandlerFailures how)
{
    failures_ = how;
    return *this;
}

BackendCall& BackendCall::ignoredUnless(std::function<bool()> stillWanted)
{
    wanted_ = std::move(stillWanted);
    return *this;
}

void BackendCall::start(std::function<void()> onReply)
{
    auto call = std::make_shared<CallEnd>(CallEnd{busy_, ended_, followUp_, failures_, busyOn_, wanted_});
    RESTDataModule->RESTRequest1->ExecuteAsync(
        [call, onReply] {
            HandlerScope ending(*call);
            if (call->ignored())
                return;
            try {
                onReply();
            } catch (const Exception& e) {
                if (call->failures == HandlerFailures::passedOn)
                    throw;
                call->fail(e.Message());
            } catch (const std::exception& e) {
                if (call->failures != HandlerFailures::allShown)
                    throw;
                call->fail(UTF8Decode(e.what()));
            }
        },
        true, true,
        [call](const Exception&) {
            HandlerScope ending(*call);
            if (!call->ignored())
                call->fail(kConnectionFailure);
        });
}

void BackendCall::send()
{
    RESTDataModule->RESTRequest1->ExecuteAsync();
}

void endCallBusy()
{
    if (!handling.empty())
        handling.back()->endBusy();
}

int replyStatus()
{
    const int status = RESTDataModule->RESTResponse1->StatusCode();
    return status == 0 ? -1 : status;
}

String replyFailure(const String& prefix)
{
    return prefix + IntToStr(replyStatus()) + u" " + RESTDataModule->RESTResponse1->StatusText();
}

std::unique_ptr<TJSONValue> parseReply()
{
    return TJSONValue::ParseJSONValue(RESTDataModule->RESTResponse1->Content());
}
