/*
 * Exercises BackendCall, the builder that sends one request to the backend and reports its course
 * through callbacks. The fixture writes each step (busy switched on or off, the reply with its
 * status, each message box, the follow-up after a failure, the end) into one shared log, so every
 * test compares a whole sequence in order. The tests cover what is sent, the order of those steps
 * for each kind of outcome, a busy indicator shared by overlapping calls, and the helpers
 * replyStatus, replyFailure and parseReply.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "services/BackendCall.h"

namespace {

using testfx::AppFixture;
using testfx::utf8;

class BackendCallTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Message boxes go into the same log as the call's callbacks, so a box can be placed
        // between "busy off" and "follow-up"; answering with the default keeps the test from
        // blocking on the box.
        plat::testing::setBoxHandler([this](const plat::testing::Box& box) {
            events.push_back("box " + utf8(box.text));
            return plat::testing::answerDefault(box);
        });
    }

    // A call of the probe endpoint that writes down, in order, what it does.
    void startProbe(HandlerFailures how, std::function<void()> reply)
    {
        // Every callback is hooked up here, so any step the call takes leaves a trace; the reply
        // handler logs the status before it runs the case's own handler.
        BackendCall(u"probe.php?x=1")
            .busy([this](bool busy) { events.push_back(busy ? "busy on" : "busy off"); })
            .onEnd([this] { events.push_back("end"); })
            .afterFailure([this] { events.push_back("follow-up"); })
            .handlerFailures(how)
            .start([this, reply] {
                events.push_back("reply " + std::to_string(replyStatus()));
                // Cases with nothing more to do pass a null handler.
                if (reply)
                    reply();
            });
    }

    // Shared across one test; OutcomesInOrder clears it before each case.
    std::vector<std::string> events;
};

TEST_F(BackendCallTest, EachCallSendsItsResourceAndOnlyItsOwnBody)
{
    TJSONObject kept;
    kept.AddPair(u"invno", u"AB12345678");
    BackendCall(u"probe.php?site=71").body(&kept).send();
    // This pair is added after send and must not reach the server: log[2] holds only the invoice
    // number.
    kept.AddPair(u"late", u"not sent");
    BackendCall(u"probe.php").body({{u"b", u"台/\t"}, {u"a", u"1"}}).send();
    // A null body sends an empty body with no Content-Type header.
    BackendCall(u"probe.php").body(nullptr).send();
    ASSERT_TRUE(sim->waitForRequests("probe.php", 3, 5000));
    ASSERT_TRUE(testfx::settle());
    auto log = sim->requests("probe.php");
    // The three requests may arrive in any order, so they are sorted by body: "" first, then {"b…
    // before {"i… because 'b' < 'i'.
    std::sort(log.begin(), log.end(), [](const SimRequest& l, const SimRequest& r) { return l.body < r.body; });
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].body, "");
    EXPECT_EQ(log[0].header("Content-Type"), "");
    EXPECT_EQ(log[1].body, R"({"b":"\u53F0\/\t","a":"1"})");
    EXPECT_EQ(log[2].body, R"({"invno":"AB12345678"})");
    // The raw path carries the service prefix in front of the resource, and the query is kept.
    EXPECT_EQ(log[2].rawPath, "/kovent/rest/probe.php?site=71");
    EXPECT_TRUE(events.empty()) << "a call nobody waits for shows nothing";
}

TEST_F(BackendCallTest, ACallNobodyWaitsForShowsNoFailure)
{
    SimOverride unavailable;
    unavailable.status = 503;
    sim->setOverride("probe.php", unavailable);
    // send() registers no callbacks, so a 503 on it must raise no box.
    BackendCall(u"probe.php").body({{u"default_discount", u"85"}}).send();
    ASSERT_TRUE(sim->waitForRequests("probe.php", 1, 5000));
    ASSERT_TRUE(testfx::settle());
    EXPECT_TRUE(plat::testing::boxes().empty());
}

// The order of what a call does: the indicator is off before a failure shows, the follow-up
// comes after the box, and the call ends once, after all of it, unless the failure was passed on
// out of the reply handler, which then has ended it first.
TEST_F(BackendCallTest, OutcomesInOrder)
{
    struct Case {
        const char* name;
        int status;  // 0: the connection is dropped without a reply
        HandlerFailures how;
        std::function<void()> reply;
        std::vector<std::string> expected;
    };
    // A 503 or a dropped connection shows this common connection message, not the status.
    const std::string connection = "box " + utf8(kConnectionFailure);
    const auto raise = [] { throw Exception(u"自己的錯誤"); };
    const auto raiseStd = [] { throw std::runtime_error("own failure"); };
    // replyFailure appends the status and reason to the prefix, giving "取得失敗 404 Gone Away" in
    // that case.
    const auto raiseStatus = [] {
        if (replyStatus() != 200)
            throw Exception(replyFailure(u"取得失敗 "));
    };
    // In the "passed on" cases "end" comes before the box, and the box shows the connection
    // message rather than the handler's own text.
    const Case cases[] = {
        {"success", 200, HandlerFailures::shown, nullptr, {"busy on", "reply 200", "busy off", "end"}},
        {"503", 503, HandlerFailures::shown, nullptr, {"busy on", "busy off", connection, "follow-up", "end"}},
        {"dropped", 0, HandlerFailures::allShown, nullptr, {"busy on", "busy off", connection, "follow-up", "end"}},
        {"404 shown with its reason",
         404,
         HandlerFailures::shown,
         raiseStatus,
         {"busy on", "reply 404", "busy off", "box 取得失敗 404 Gone Away", "follow-up", "end"}},
        {"own failure shown",
         200,
         HandlerFailures::shown,
         raise,
         {"busy on", "reply 200", "busy off", "box 自己的錯誤", "follow-up", "end"}},
        {"own failure passed on",
         200,
         HandlerFailures::passedOn,
         raise,
         {"busy on", "reply 200", "busy off", "end", connection, "follow-up"}},
        {"standard failure passed on when only the framework's are shown",
         200,
         HandlerFailures::shown,
         raiseStd,
         {"busy on", "reply 200", "busy off", "end", connection, "follow-up"}},
        {"switched off by the handler, once",
         200,
         HandlerFailures::shown,
         [] {
             // Switching off twice still logs one "busy off".
             endCallBusy();
             endCallBusy();
         },
         {"busy on", "reply 200", "busy off", "end"}},
        {"switched off by the handler before its own failure",
         200,
         HandlerFailures::shown,
         [raise] {
             // After an early switch-off, the failure's box still comes after the single "busy
             // off".
             endCallBusy();
             raise();
         },
         {"busy on", "reply 200", "busy off", "box 自己的錯誤", "follow-up", "end"}},
        {"standard failure shown",
         200,
         HandlerFailures::allShown,
         raiseStd,
         {"busy on", "reply 200", "busy off", "box own failure", "follow-up", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        sim->clearOverrides();
        SimOverride answer;
        // Status 0 stands for a dropped connection: the reply is set to 200 but is never
        // delivered.
        answer.status = c.status == 0 ? 200 : c.status;
        answer.reason = c.status == 404 ? "Gone Away" : "";
        answer.dropConnection = c.status == 0;
        answer.body = "{}";
        sim->setOverride("probe.php", answer);
        startProbe(c.how, c.reply);
        ASSERT_TRUE(testfx::settle());
        EXPECT_EQ(events, c.expected);
    }
}

// One indicator shared by overlapping calls counts them: it stays on until the last one is over,
// also when a handler of one call switches off while another call is still out.
TEST_F(BackendCallTest, ASharedIndicatorCountsTheCallsInFlight)
{
    // Counts the calls in flight, and seen records the count after each switch.
    int inFlight = 0;
    std::vector<int> seen;
    auto indicator = [&](bool on) {
        inFlight += on ? 1 : -1;
        seen.push_back(inFlight);
    };
    SimOverride slow = simAnswer(200, "{}");
    slow.delayMs = 400;
    sim->setOverride("slow.php", slow);
    sim->setOverride("quick.php", simAnswer(200, "{}"));
    bool quickDone = false;
    int atQuickEnd = -1;
    // The slow call starts first, so seen runs 1 (slow on), 2 (quick on), 1 (quick off from its
    // handler), 0 (slow off).
    BackendCall(u"slow.php").busy(indicator).start([] {});
    BackendCall(u"quick.php").busy(indicator).start([&] {
        endCallBusy();
        endCallBusy();  // a second switch-off of the same call changes nothing
        atQuickEnd = inFlight;
        quickDone = true;
    });
    ASSERT_TRUE(plat::testing::waitUntil([&] { return quickDone; }));
    EXPECT_EQ(atQuickEnd, 1) << "the slow call is still out";
    ASSERT_TRUE(testfx::settle());
    EXPECT_EQ(inFlight, 0);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 0}));
    // Outside every handler there is no call to switch off.
    endCallBusy();
    EXPECT_EQ(inFlight, 0);
}

TEST_F(BackendCallTest, AMissingStatusCountsAsMinusOne)
{
    // Before any reply the response holds no status at all.
    EXPECT_EQ(RESTDataModule->RESTResponse1->StatusCode(), 0);
    // A status of 0 means no reply, and replyStatus reports it as -1.
    EXPECT_EQ(replyStatus(), -1);
    // With no reason, the text is the prefix, the status and a trailing space.
    EXPECT_EQ(replyFailure(u"選單取得網路失敗 "), u"選單取得網路失敗 -1 ");
}

TEST_F(BackendCallTest, TheReplyIsParsedWithoutRaising)
{
    SimOverride answer;
    answer.body = "abc";
    sim->setOverride("probe.php", answer);
    bool parsed = true;
    // parseReply gives null on "abc" instead of raising, so no failure box or follow-up appears.
    startProbe(HandlerFailures::shown, [&parsed] { parsed = parseReply() != nullptr; });
    ASSERT_TRUE(testfx::settle());
    EXPECT_FALSE(parsed);
    EXPECT_EQ(events, (std::vector<std::string>{"busy on", "reply 200", "busy off", "end"}));
}

}  // namespace
