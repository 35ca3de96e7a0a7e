/*
 * Follows an access request from Execute through a fake transport to the caller's callback on a
 * worker thread. The fake stores each sent request with its callback, so a test chooses when, how
 * often and from which thread the answer arrives. The request then judges the reply, logs it,
 * reports an event and answers the caller. Because the answer crosses threads, tests wait on the
 * sink before reading it. Credentials in the fixture carry the word SECRET, and teardown checks
 * that it did not reach the log.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <json/reader.h>

#include "../../../support/capturing_logger.h"
#include "AccessTestSupport.h"
#include "core/network/access_request.h"

namespace velksdk {
namespace {

using test::AnswerSink;
using test::FakeAccessTransport;

class AccessRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger_ = test::CapturingLogger::Install(0);
    // The worker must run before requests are made, since answers are posted to it.
    worker_.start();
    sink_.WatchWorker(&worker_);
    transport_ = std::make_shared<FakeAccessTransport>();
  }
  void TearDown() override {
    // Stopping the worker first lets no late task write to the log after the check, or to a logger
    // that has been removed.
    worker_.stop();
    EXPECT_FALSE(logger_->AnyContains("SECRET")) << "a credential reached the log";
    LogUtils::SetLogger(nullptr);
  }

  // Plants SECRET in each credential, which arms the check in TearDown. No edge address is set, so
  // group requests fall back to the plain address.
  std::shared_ptr<AccessRequest> MakeRequest(int type = SINGLE) {
    auto request = std::make_shared<AccessRequest>("s1", &worker_);
    AccessParams params(type, {"i1", "i2"}, "SECRET-TOKEN");
    params.address = "https://127.0.0.1:1";
    params.proxy_instance_info = "SECRET-PROXY";
    params.token_infos = {{"SECRET-T1", "i1"}};
    request->SetAccessParams(params);
    request->SetTransport(transport_);
    request->SetLogCallback([this](const std::string& line) {
      // The callback can run on the test thread during Execute and on other threads when an answer
      // is handled, so the list needs the lock.
      std::lock_guard<std::mutex> lock(report_mutex_);
      reported_.push_back(line);
    });
    return request;
  }

  // The code and success arguments are independent of the JSON's own Code, so a test can pair a
  // service code with an accepted answer.
  static TransportResponse Reply(const std::string& json, int code = 0, bool success = true,
                                 const std::string& message = "") {
    TransportResponse response;
    response.message = message;
    response.success = success;
    response.code = code;
    response.transport = "fake";
    response.http_status = 200;
    response.raw_body = json;
    Json::CharReaderBuilder builder;
    std::istringstream in(json);
    // Parse errors are ignored here. Judging the parsed data is left to the request under test.
    Json::parseFromStream(builder, in, &response.data, nullptr);
    return response;
  }

  // Returns a copy made under the lock, so a test can loop over it while new lines arrive.
  std::vector<std::string> Reported() {
    std::lock_guard<std::mutex> lock(report_mutex_);
    return reported_;
  }

  std::shared_ptr<test::CapturingLogger> logger_;
  rtc::TaskThread worker_{"velk_worker_test"};
  AnswerSink sink_;
  std::shared_ptr<FakeAccessTransport> transport_;
  std::mutex report_mutex_;
  std::vector<std::string> reported_;
};

TEST_F(AccessRequestTest, SetUpFailuresCallBackAtOnce) {
  auto noParams = std::make_shared<AccessRequest>("s1", &worker_);
  noParams->SetTransport(transport_);
  noParams->Execute("C", sink_.Callback());
  transport_->available = false;
  MakeRequest()->Execute("C", sink_.Callback());
  // Restored so that the third request gets past the transport check and fails on the missing
  // worker.
  transport_->available = true;
  auto noWorker = std::make_shared<AccessRequest>("s1", nullptr);
  noWorker->SetAccessParams(AccessParams(SINGLE, {"i1"}, "SECRET-TOKEN"));
  noWorker->SetTransport(transport_);
  noWorker->Execute("C", sink_.Callback());

  // Read without waiting: these failures must call back inside Execute, as there may be no worker
  // to post to.
  auto answers = sink_.Answers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].error, "AccessParams not set, call SetAccessParams first");
  EXPECT_EQ(answers[1].error, "Transport not available");
  EXPECT_EQ(answers[2].error, "Worker thread not available");
  for (const auto& a : answers) EXPECT_FALSE(a.success);
  EXPECT_TRUE(transport_->sent.empty());
}

TEST_F(AccessRequestTest, FreshRequestIdPerExecuteUnlessOneIsSet) {
  auto request = MakeRequest();
  request->Execute("C", sink_.Callback());
  // The fake has not answered the first call, and the same request can still be executed again.
  request->Execute("C", sink_.Callback());
  request->SetRequestId("fixed-id");
  request->Execute("C", sink_.Callback());
  ASSERT_EQ(transport_->sent.size(), 3u);
  const std::string first = transport_->sent[0].data["RequestID"].asString();
  EXPECT_EQ(first.size(), 36u);
  EXPECT_NE(first, transport_->sent[1].data["RequestID"].asString());
  // An id set by the caller is used as it is, in place of a generated one.
  EXPECT_EQ(transport_->sent[2].data["RequestID"].asString(), "fixed-id");
  EXPECT_EQ(transport_->sent[0].action, "Play");
  EXPECT_EQ(transport_->sent[0].url, "https://127.0.0.1:1/play");
  ASSERT_FALSE(Reported().empty());
  // rfind with position 0 succeeds just at the start of the string, so this is a prefix check.
  EXPECT_EQ(Reported()[0].rfind("[fake] Request Url: https://127.0.0.1:1/play Headers: ", 0), 0u);
}

TEST_F(AccessRequestTest, FirstAnswerWinsAndArrivesOnTheWorkerThread) {
  auto request = MakeRequest();
  request->Execute("C", sink_.Callback());
  ASSERT_EQ(transport_->sent.size(), 1u);
  // Copied so that it can be called twice, as two competing transports would do.
  auto callback = transport_->sent[0].callback;
  // Answers from a thread that is neither the test's nor the worker's, so the request has to move
  // the result over to the worker.
  std::thread other([&] { callback(Reply(R"({"Code":0,"ServerSession":"U0VT","AppId":5})")); });
  other.join();
  TransportResponse second = Reply(R"({"Code":0,"ServerSession":"other"})");
  second.transport = "second";
  callback(second);
  ASSERT_TRUE(sink_.WaitFor(1));
  // An empty blocking call waits for the tasks queued before it. Without it, a wrongly delivered
  // second answer could arrive after the count and go unseen.
  worker_.blockingCall([] {});
  auto answers = sink_.Answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].success);
  EXPECT_EQ(answers[0].server_session, "U0VT");
  EXPECT_EQ(answers[0].app_id, 5);
  EXPECT_TRUE(sink_.OnWorker()[0]);
  EXPECT_TRUE(logger_->AnyContains(
      "[second] Response discarded — callback already fired by another transport"));
}

TEST_F(AccessRequestTest, AnswerAfterTheRequestIsGoneIsDropped) {
  auto request = MakeRequest();
  request->Execute("C", sink_.Callback());
  auto callback = transport_->sent[0].callback;
  // Drops the only owner in the test. The stored transport callback must not keep the request
  // alive, or the cancel expected next would not happen.
  request.reset();
  EXPECT_EQ(transport_->cancels, 1);
  callback(Reply(R"({"Code":0,"ServerSession":"U0VT"})"));
  // Lets the worker finish its queue, so the empty result below means the answer was dropped and
  // not just late.
  worker_.blockingCall([] {});
  EXPECT_TRUE(sink_.Answers().empty());
  EXPECT_TRUE(logger_->AnyContains("AccessRequest object destroyed before response callback"));
}

// One reply and the answer expected from it. A rejected reply expects an empty serverSession even
// if the JSON held one, as in the row where AppId is an object.
struct ReplyCase {
  const char* name;
  int type;
  TransportResponse response;
  bool success;
  const char* error;
  const char* serverSession;
  std::vector<std::string> failed;
};

TEST_F(AccessRequestTest, RepliesAreJudgedMemberByMember) {
  // Builds a failure with no JSON data, so the request has just the transport's message to pass
  // on.
  auto transportFailure = [](const std::string& message, int status) {
    TransportResponse r;
    r.transport = "fake";
    r.code = -1;
    r.message = message;
    r.http_status = status;
    return r;
  };
  // A member of the wrong type is treated as an error and is not converted, except in
  // FailedInstances, where the number 3 is skipped and "a" and "b" are kept. Groups return the
  // first entry of ServerSessions, so G1 is the answer. Code 7 fails the request although the
  // transport reported success, and its empty message leaves just the "Server error: " prefix.
  const ReplyCase cases[] = {
      {"single", SINGLE, Reply(R"({"Code":0,"ServerSession":"S","FailedInstances":["a",3,"b"]})"),
       true, "", "S", {"a", "b"}},
      {"single missing session", SINGLE, Reply(R"({"Code":0})"), false,
       "Response missing ServerSession", "", {}},
      {"single session as object", SINGLE, Reply(R"({"Code":0,"ServerSession":{"x":1}})"), false,
       "Response missing ServerSession", "", {}},
      {"app id as object", SINGLE, Reply(R"({"Code":0,"ServerSession":"S","AppId":{}})"), false,
       "Response AppId is not an integer", "", {}},
      {"group", GROUP, Reply(R"({"Code":0,"ServerSessions":["G1","G2"],"GroupControlId":"gc"})"),
       true, "", "G1", {}},
      {"multi-stream empty sessions", MULTI_STREAM, Reply(R"({"Code":0,"ServerSessions":[]})"),
       false, "Response missing ServerSessions", "", {}},
      {"group control id as array", GROUP,
       Reply(R"({"Code":0,"ServerSessions":["G1"],"GroupControlId":[]})"), false,
       "Response GroupControlId is not a string", "", {}},
      {"unknown type", 9, Reply(R"({"Code":0,"ServerSession":"S"})"), false,
       "Unsupported connect type", "", {}},
      {"data not an object", SINGLE, Reply("[1]"), false, "Response is not a JSON object", "", {}},
      {"service failure", SINGLE, Reply(R"({"Code":40003,"Message":"instance busy"})", 40003, false, "instance busy"),
       false, "instance busy", "", {}},
      {"service code on an accepted answer", SINGLE, Reply(R"({"Code":7})", 7, true), false,
       "Server error: ", "", {}},
      {"transport failure", SINGLE, transportFailure("HTTP request failed: refused", 0), false,
       "HTTP request failed: refused", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sink for each row makes Answers()[0] this row's answer and not that of an earlier one.
    AnswerSink sink;
    auto request = MakeRequest(c.type);
    // Cleared so that sent[0] is the request made in this row.
    transport_->sent.clear();
    request->Execute("C", sink.Callback());
    ASSERT_EQ(transport_->sent.size(), 1u);
    transport_->sent[0].callback(c.response);
    ASSERT_TRUE(sink.WaitFor(1));
    const AccessResponse answer = sink.Answers()[0];
    EXPECT_EQ(answer.success, c.success);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(answer.server_session, c.serverSession);
    EXPECT_EQ(answer.failed_instances, c.failed);
    EXPECT_EQ(answer.transport, "fake");
    if (std::string(c.name) == "group") {
      EXPECT_EQ(answer.group_control_id, "gc");
    }
  }
}

// The word "timeout" is looked for in the message without regard to case, so "TIMEOUT" counts
// while a refused connection gets no such line.
TEST_F(AccessRequestTest, TimeoutsGetTheirOwnLineAndRefusalsDoNot) {
  const struct {
    const char* message;
    bool timeoutLine;
  } cases[] = {{"Operation timeout", true},
               {"Timeout was reached", true},
               {"TIMEOUT", true},
               {"Connection refused", false}};
  for (const auto& c : cases) {
    // A timeout line left from the previous row would make the refusal row fail.
    logger_->Clear();
    AnswerSink sink;
    auto request = MakeRequest(GROUP);
    transport_->sent.clear();
    request->Execute("C", sink.Callback());
    TransportResponse failure;
    failure.transport = "fake";
    failure.code = -1;
    failure.message = c.message;
    failure.duration_ms = 42;
    transport_->sent[0].callback(failure);
    ASSERT_TRUE(sink.WaitFor(1));
    const auto lines = logger_->Matching("[TIMEOUT] ");
    EXPECT_EQ(!lines.empty(), c.timeoutLine) << c.message;
    if (c.timeoutLine) {
      // The whole line is compared: it names the type, both ids, the URL built from the plain
      // address and the 42 ms taken from the response.
      EXPECT_EQ(lines[0].message, std::string("[TIMEOUT] Transport: fake, AccessType: GROUP, "
                                              "InstanceIds: i1,i2, URL: https://127.0.0.1:1/group/"
                                              "play, Duration: 42ms, Error: ") +
                                      c.message);
    }
  }
}

TEST_F(AccessRequestTest, ReplyBodyIsLoggedBySizeOnly) {
  auto request = MakeRequest();
  request->Execute("C", sink_.Callback());
  transport_->sent[0].callback(Reply(R"({"Code":0,"ServerSession":"SECRET-SESSION"})"));
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_TRUE(logger_->AnyContains("[fake] Response: success=true, code=0, status=200, duration="));
  // The raw JSON text is 43 characters long, and that count stands in the log where the body would
  // be.
  EXPECT_TRUE(logger_->AnyContains("bodySize=43B"));
  // TearDown searches the logger, but the log callback is a second way out and needs its own
  // check.
  for (const auto& line : Reported()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// The session's report manager as the request sees it.
class RecordingReportSink : public AccessReportSink {
 public:
  // Holds the arguments of one ReportCustomEvent call, so a test can compare them after the fact.
  struct Event {
    std::string code, result_code, result_msg, s1;
    int64_t time;
    double consume;
    int i1;
  };
  void AddCommonParam(const std::string& key, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    params[key] = value;
  }
  void ReportCustomEvent(const std::string& code, const std::string& resultCode, const std::string& resultMsg,
                         int64_t time, double consume, const std::string& s1, int i1) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The values follow the order of the fields in Event, so s1 comes before time, unlike in the
    // parameter list. Swapping two strings here would still compile.
    events.push_back({code, resultCode, resultMsg, s1, time, consume, i1});
  }
  // Guards both containers, since events can be recorded on another thread while the test reads
  // them.
  std::mutex mutex_;
  std::map<std::string, std::string> params;
  std::vector<Event> events;
};

TEST_F(AccessRequestTest, EveryJudgedAnswerReportsOneEventOfItsAccessType) {
  // Takes the response by value, so a row can set the duration on a temporary Reply.
  auto withDuration = [](TransportResponse r, int64_t ms) {
    r.duration_ms = ms;
    return r;
  };
  TransportResponse refused;
  refused.transport = "fake";
  refused.code = -1;
  refused.message = "Connection refused";
  refused.duration_ms = 9;
  // An event is expected for a full success, for a nonzero service code and for a transport
  // failure, each with its own result code and message. An accepted reply that lacks its session,
  // or whose type is unknown, expects none.
  const struct {
    const char* name;
    int type;
    TransportResponse response;
    const char* event;  // nullptr: none
    const char* resultCode;
    const char* resultMsg;
  } cases[] = {
      {"single", SINGLE, withDuration(Reply(R"({"Code":0,"ServerSession":"S"})"), 120), "server_api_play", "0",
       "success"},
      {"group", GROUP, withDuration(Reply(R"({"Code":0,"ServerSessions":["G"]})"), 120), "server_api_group_play",
       "0", "success"},
      {"multi-stream", MULTI_STREAM, withDuration(Reply(R"({"Code":0,"ServerSessions":["G"]})"), 120),
       "server_api_streams_play", "0", "success"},
      {"service refusal", SINGLE,
       withDuration(Reply(R"({"Code":40003,"Message":"instance busy"})", 40003, false, "instance busy"), 120),
       "server_api_play", "40003", "instance busy"},
      {"service code on an accepted answer", GROUP, withDuration(Reply(R"({"Code":7})", 7, true, "odd"), 120),
       "server_api_group_play", "7", "odd"},
      {"transport failure", MULTI_STREAM, refused, "server_api_streams_play", "-1", "Connection refused"},
      {"answer without its session", SINGLE, withDuration(Reply(R"({"Code":0})"), 120), nullptr, "", ""},
      {"unknown type", 9, withDuration(Reply(R"({"Code":0,"ServerSession":"S"})"), 120), nullptr, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reports = std::make_shared<RecordingReportSink>();
    AnswerSink sink;
    auto request = MakeRequest(c.type);
    request->SetReportManager(reports);
    request->SetRequestId("req-7");
    transport_->sent.clear();
    request->Execute("C", sink.Callback());
    // The id is a common field before anything is sent.
    EXPECT_EQ(reports->params["request_id"], "req-7");
    ASSERT_EQ(transport_->sent.size(), 1u);
    // Sending alone reports nothing. The event depends on the answer.
    EXPECT_TRUE(reports->events.empty());
    transport_->sent[0].callback(c.response);
    // The wait ends once the caller has been answered, and the worker is not drained afterwards,
    // so the event has to be recorded before the callback runs.
    ASSERT_TRUE(sink.WaitFor(1));
    std::lock_guard<std::mutex> lock(reports->mutex_);
    if (!c.event) {
      EXPECT_TRUE(reports->events.empty());
      // The request, sink and reports belong to this pass of the loop, so skipping the rest leaves
      // nothing behind for the next row.
      continue;
    }
    ASSERT_EQ(reports->events.size(), 1u);
    const auto& e = reports->events[0];
    EXPECT_EQ(e.code, c.event);
    EXPECT_EQ(e.result_code, c.resultCode);
    EXPECT_EQ(e.result_msg, c.resultMsg);
    EXPECT_EQ(e.time, 0);
    // The response's duration travels in consume, 120 for most rows and 9 for the refused
    // connection, while time is passed as 0.
    EXPECT_EQ(e.consume, static_cast<double>(c.response.duration_ms));
    EXPECT_EQ(e.s1, "i1,i2");
    EXPECT_EQ(e.i1, -1);
  }
}

TEST_F(AccessRequestTest, ThrowingLogCallbackIsContained) {
  auto request = MakeRequest();
  request->SetLogCallback([](const std::string&) { throw std::runtime_error("boom"); });
  // Execute reports its request line through the callback. The exception must be caught there, or
  // it would leave Execute and fail the test.
  request->Execute("C", sink_.Callback());
  EXPECT_TRUE(logger_->AnyContains("Exception in log callback: boom"));
  // An int is not a std::exception, so it needs a catch-all handler and gets a message without any
  // detail.
  request->SetLogCallback([](const std::string&) { throw 5; });
  // Calls the reporting path directly, so no second request has to be sent to reach the callback.
  request->ReportLog("x");
  EXPECT_TRUE(logger_->AnyContains("Unknown exception in log callback"));
}

}  // namespace
}  // namespace velksdk
