/*
 * Drives the HTTP client through a scripted transport, a hand-run scheduler and a fake clock, so
 * attempt counts, growing timeouts and pauses are checked without a network or real waiting.
 * Blocking calls make all their attempts before returning, while async ones wait in the scheduler
 * until RunAll. The transport logs each attempt in calls, and Timeouts() reads the timeouts from
 * there. That log and the fake clock's sleeps build up within a test, so a test that sends several
 * requests must clear the log or count the earlier entries too.
 */
#include <gtest/gtest.h>

#include "core/network/http_request_client.h"
#include "support/Fakes.h"
#include "support/capturing_logger.h"

namespace velksdk {
namespace {

using test::ScriptedTransport;

class RetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = test::CapturingLogger::Install();
    transport_ = std::make_shared<ScriptedTransport>();
    scheduler_ = std::make_shared<test::ManualScheduler>();
    clock_ = std::make_shared<test::FakeClock>();
    // The transport gets a raw pointer, while clock_ keeps the clock alive. Both sides must share
    // one clock, or time spent in an attempt would not count against the client's overall limit.
    transport_->clock = clock_.get();
    client_ = CreateHttpClient(transport_, scheduler_, clock_);
  }
  // Replaces the whole script. A single reply can serve several attempts: WhatIsRetried scripts
  // one and expects up to four calls.
  void Script(std::initializer_list<HttpResp> replies) { transport_->script = replies; }

  std::shared_ptr<test::CapturingLogger> log_;
  std::shared_ptr<ScriptedTransport> transport_;
  std::shared_ptr<test::ManualScheduler> scheduler_;
  std::shared_ptr<test::FakeClock> clock_;
  std::shared_ptr<HttpRequestClient> client_;
};

TEST_F(RetryTest, DefaultsGrowTheTimeoutOverFourAttempts) {
  Script({ScriptedTransport::Reply(0, "", "CURL error: Timeout was reached #1"),
          ScriptedTransport::Reply(0, "", "CURL error: Timeout was reached #2"),
          ScriptedTransport::Reply(0, "", "CURL error: Timeout was reached #3"),
          ScriptedTransport::Reply(0, "", "CURL error: Timeout was reached #4")});
  HttpResp reply = client_->Get("https://h/x");
  // Each timeout is the previous one times 1.2: 5000, 6000, 7200, 8640. The first three already
  // add up to more than the 15000 overall limit, but attempts take no fake time here, so nothing
  // is cut.
  EXPECT_EQ(transport_->Timeouts(), (std::vector<int>{5000, 6000, 7200, 8640}));
  // Four attempts have three pauses between them, and none follows the last.
  EXPECT_EQ(clock_->sleeps, (std::vector<int>{100, 100, 100}));
  EXPECT_EQ(reply.error, "CURL error: Timeout was reached #4");
  EXPECT_EQ(transport_->calls[0].handle, nullptr);  // blocking requests pass no handle
}

TEST_F(RetryTest, OneAttemptWhenRetryIsOff) {
  Script({ScriptedTransport::Reply(503)});
  client_->SetRetryEnabled(false);
  client_->Get("https://h/x");
  EXPECT_EQ(transport_->Timeouts(), std::vector<int>{5000});
  client_->SetRetryEnabled(true);
  // Zero retries still leaves the first attempt, which uses the configured 700 ms. The factor 3.0
  // has no later attempt to act on.
  client_->SetRetryConfig(0, 700, 3.0);
  client_->Get("https://h/x");
  // The log was not cleared, so 5000 comes from the first request and 700 from the second.
  EXPECT_EQ(transport_->Timeouts(), (std::vector<int>{5000, 700}));
  EXPECT_TRUE(clock_->sleeps.empty());
}

TEST_F(RetryTest, WhatIsRetried) {
  // The attempts field counts the first try as well, so 4 means one try plus the three default
  // retries.
  struct Case { int status; const char* error; size_t attempts; };
  // With a real status the number decides: 429 and the 5xx rows are retried, the others are not.
  // With status 0 the error text decides, and an empty text or a cancellation ends the request.
  // The wording matters: "Connection refused" is retried but "Couldn't connect to server" is not.
  const Case cases[] = {
      {429, "", 4}, {503, "", 4}, {500, "", 4}, {404, "", 1}, {400, "", 1}, {200, "", 1}, {204, "", 1},
      {0, "Request cancelled", 1}, {0, "", 1}, {301, "", 1}, {0, "CURL error: Could not resolve host: x", 4},
      {0, "CURL error: Couldn't connect to server", 1}, {0, "CURL error: Connection refused", 4},
      {0, "CURL error: Operation timeout", 4}, {0, "CURL error: SSL peer certificate or SSH remote key was not OK", 1},
  };
  for (const auto& c : cases) {
    // Without this, the attempts of earlier rows would be added to the count.
    transport_->calls.clear();
    Script({ScriptedTransport::Reply(c.status, "", c.error)});
    client_->Post("https://h/x", "{}");
    EXPECT_EQ(transport_->calls.size(), c.attempts) << c.status << " " << c.error;
  }
}

TEST_F(RetryTest, RetryConfigAgainst500) {
  Script({ScriptedTransport::Reply(500, "a"), ScriptedTransport::Reply(500, "b"), ScriptedTransport::Reply(500, "c")});
  // Two retries make three attempts, doubling from 1000 to 2000 to 4000. The caller gets the body
  // of the last one, "c".
  client_->SetRetryConfig(2, 1000, 2.0);
  HttpResp reply = client_->Post("https://h/x", "{}");
  EXPECT_EQ(transport_->Timeouts(), (std::vector<int>{1000, 2000, 4000}));
  EXPECT_EQ(reply.body, "c");
}

TEST_F(RetryTest, SuccessAfterFailuresStops) {
  Script({ScriptedTransport::Reply(502), ScriptedTransport::Reply(200, "ok")});
  HttpResp reply = client_->Get("https://h/x");
  EXPECT_EQ(reply.status_code, 200);
  EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(transport_->calls.size(), 2u);
}

TEST_F(RetryTest, OverallTimeoutBoundsAllAttempts) {
  // Makes each attempt use up its full timeout on the fake clock, so the overall limit comes into
  // play.
  transport_->spendTimeout = true;
  Script({ScriptedTransport::Reply(0, "", "CURL error: Timeout was reached")});
  client_->Get("https://h/x");
  // 5000 + 100 + 6000 + 100 leaves 3800 of the 15000.
  EXPECT_EQ(transport_->Timeouts(), (std::vector<int>{5000, 6000, 3800}));

  transport_->calls.clear();
  client_->SetRetryEnabled(false);
  // The overall limit caps even a lone first attempt: 2000 wins over the usual 5000.
  client_->SetTimeout(2000);
  client_->Get("https://h/x");
  EXPECT_EQ(transport_->Timeouts(), std::vector<int>{2000});
}

TEST_F(RetryTest, AsyncCallbackGetsTheFinalReply) {
  Script({ScriptedTransport::Reply(500), ScriptedTransport::Reply(201, "made")});
  std::vector<HttpResp> got;
  auto handle = client_->PostAsync("https://h/x", "body", [&](const HttpResp& r) { got.push_back(r); },
                                   {{"Authorization", "Bearer t"}});
  EXPECT_TRUE(transport_->calls.empty());  // nothing before the scheduler runs it
  // One task covers both attempts, so the retry happens inside the running task and is not queued
  // again.
  EXPECT_EQ(scheduler_->RunAll(), 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].status_code, 201);
  ASSERT_EQ(transport_->calls.size(), 2u);
  // The transport sees the same handle the caller holds, which is how a cancel can reach an
  // attempt in progress.
  EXPECT_EQ(transport_->calls[0].handle, handle.get());
  EXPECT_EQ(transport_->calls[0].headers.at("Authorization"), "Bearer t");
  EXPECT_TRUE(transport_->calls[0].isPost);
}

TEST_F(RetryTest, CancelBeforeRunGivesNoAttemptAndNoCallback) {
  int callbacks = 0;
  auto handle = client_->GetAsync("https://h/x", [&](const HttpResp&) { ++callbacks; });
  handle->Cancel();
  // A second cancel must change nothing.
  handle->Cancel();
  EXPECT_TRUE(handle->IsCancelled());
  scheduler_->RunAll();
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(transport_->calls.empty());
}

TEST_F(RetryTest, CancelDuringAnAttemptEndsTheLoopWithoutCallback) {
  Script({ScriptedTransport::Reply(503)});
  transport_->onExecute = [](HttpRequestHandle* handle) {
    // The check is for blocking requests, which pass a null handle.
    if (handle) handle->Cancel();
  };
  int callbacks = 0;
  client_->GetAsync("https://h/x", [&](const HttpResp&) { ++callbacks; });
  scheduler_->RunAll();
  EXPECT_EQ(callbacks, 0);
  // The second attempt ends at once as cancelled and is not retried.
  EXPECT_EQ(transport_->calls.size(), 2u);
}

TEST_F(RetryTest, DestroyedClientAnswersQueuedRequests) {
  std::vector<HttpResp> got;
  client_->GetAsync("https://h/x", [&](const HttpResp& r) { got.push_back(r); });
  // The queued task outlives the client. It must notice this and still answer with status 0 and an
  // error, so that the caller is not left waiting.
  client_.reset();
  scheduler_->RunAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].status_code, 0);
  EXPECT_EQ(got[0].error, "HttpRequestClient has been destroyed");
  EXPECT_TRUE(transport_->calls.empty());
}

TEST_F(RetryTest, HeaderLines) {
  Script({ScriptedTransport::Reply(200, "body")});
  EXPECT_EQ(client_->Get("https://h/x", std::vector<std::string>{"A:1", "B:  two words  ", "NoColon", ":empty", "A:3"}),
            "body");
  // Values are trimmed, lines without a colon or without a name are dropped, and a repeated name
  // keeps the last value, so A ends as 3.
  std::map<std::string, std::string> expected{{"A", "3"}, {"B", "two words"}};
  EXPECT_EQ(transport_->calls.back().headers, expected);
}

TEST_F(RetryTest, HeaderLineAsyncSplitsByOutcome) {
  // A null pointer means that callback must not run. The 404 row expects an empty error, because
  // the error callback gets the reply's error text and not its body "missing".
  struct Case { HttpResp reply; const char* success; const char* error; };
  const Case cases[] = {
      {ScriptedTransport::Reply(404, "missing"), nullptr, ""},
      {ScriptedTransport::Reply(200, "fine"), "fine", nullptr},
      {ScriptedTransport::Reply(0, "", "Request cancelled"), nullptr, "Request cancelled"},
  };
  for (const auto& c : cases) {
    Script({c.reply});
    std::vector<std::string> successes, errors;
    client_->PostAsync("https://h/x", "b", [&](const std::string& s) { successes.push_back(s); },
                       [&](const std::string& e) { errors.push_back(e); }, std::vector<std::string>{"X: y"});
    scheduler_->RunAll();
    EXPECT_EQ(successes.size(), c.success ? 1u : 0u);
    EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
    // EXPECT_EQ does not stop the test, so the empty check keeps a wrong count from indexing an
    // empty vector.
    if (c.success && !successes.empty()) {
      EXPECT_EQ(successes[0], c.success);
    }
    if (c.error && !errors.empty()) {
      EXPECT_EQ(errors[0], c.error);
    }
  }
}

TEST_F(RetryTest, DebugLinesNeverHoldBodies) {
  Script({ScriptedTransport::Reply(500, "reply-secret"), ScriptedTransport::Reply(200, "reply-secret")});
  client_->SetDebugMode(true);
  client_->Post("https://h/x", "request-secret");
  EXPECT_TRUE(log_->AnyContains("Request: POST https://h/x, timeout: 5000ms"));
  // "reply-secret" has 12 characters, so the size is logged in place of the text.
  EXPECT_TRUE(log_->AnyContains("Response: 200 Body: 12 bytes"));
  EXPECT_TRUE(log_->AnyContains("Retry 1/3, next timeout: 6000ms"));
  EXPECT_FALSE(log_->AnyContains("secret"));
  for (const auto& line : log_->Lines()) EXPECT_EQ(line.tag, "HttpRequestClient");

  log_->Clear();
  client_->SetDebugMode(false);
  client_->Post("https://h/x", "request-secret");
  EXPECT_TRUE(log_->Lines().empty());
  client_->SetGzipEnabled(false);  // not a curl transport: nothing happens
}

}  // namespace
}  // namespace velksdk
