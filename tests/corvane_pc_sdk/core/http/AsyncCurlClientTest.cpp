/*
 * Runs AsyncCurlClient against a local HTTPS server and checks what reaches the callbacks, on
 * which thread, and how often. A request goes from the calling thread to the client's event loop,
 * and its completion is then delivered on the target task thread, on the caller's own task thread,
 * or on the loop itself when there is neither. Most tests share the singleton client, so its
 * statistics are compared with a snapshot taken earlier rather than with fixed numbers. Owner
 * tokens and request ids are the two ways to keep a callback from running.
 */
#include "core/http/AsyncCurlClient.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "rtc/TaskThread.h"
#include "HttpsSuite.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using corvane::AsyncCurlClient;
using corvane::HttpHeaders;
using corvane::HttpMethod;
using corvane::HttpTimings;

namespace {

// Holds the outcome of either callback form. The simple form delivers a libcurl code but no HTTP
// status, the full form a status but no code. The defaults -1 and 999 differ from the values a
// normal completion stores, so an untouched Result stands out.
struct Result {
  bool ok = false;
  int status = -1;
  unsigned code = 999;
  std::string body;
  HttpHeaders headers;
  HttpTimings timings;
  std::string thread;
};

// Empty when the calling thread is not a TaskThread, such as the test's main thread.
std::string currentThreadName() {
  auto* t = rtc::TaskThread::current();
  return t ? t->name() : std::string();
}

class AsyncCurlClientTest : public corvane::test::HttpsSuite {
 protected:
  AsyncCurlClient* client() { return AsyncCurlClient::instance(); }

  // A full request and its one result; fails the test when it never comes.
  Result fetch(HttpMethod method, const std::string& url, const std::string& body = "", long timeoutMs = 0,
               unsigned long maxSize = 0) {
    // Shared with the callback, so a completion that arrives after the 20 s wait has given up
    // still finds a live promise to write to.
    auto done = std::make_shared<std::promise<Result>>();
    auto future = done->get_future();
    long long id = client()->request(
        method, url, {"X-Test: 1"}, body,
        [done](bool ok, int status, const std::string& text, const HttpHeaders& headers, const HttpTimings& t) {
          // The 0 only fills the code field, as this form reports no libcurl code; tests that use
          // fetch must look at ok and status instead.
          done->set_value(Result{ok, status, 0, text, headers, t, currentThreadName()});
        },
        0, nullptr, timeoutMs, maxSize);
    EXPECT_GT(id, 0);
    if (future.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "no completion for " << url;
      return Result{};
    }
    return future.get();
  }

};

// ok tells whether the transfer worked, not whether the server was content: a 404 with its body is
// still ok. Callers have to check the status themselves.
TEST_F(AsyncCurlClientTest, StatusesAreResultsNotFailures) {
  Result ok = fetch(HttpMethod::GET, server_->url("/"));
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "ok");

  Result missing = fetch(HttpMethod::GET, server_->url("/status/404"));
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "status 404");

  // The simple form gets libcurl's code, 0 for a 404 too.
  std::promise<Result> done;
  client()->get(server_->url("/status/404"), {}, [&](bool ok, unsigned code, const std::string& body) {
    done.set_value(Result{ok, 0, code, body, {}, {}, currentThreadName()});
  });
  Result simple = done.get_future().get();
  EXPECT_TRUE(simple.ok);
  EXPECT_EQ(simple.code, 0u);
  EXPECT_EQ(simple.body, "status 404");
  // Queued from a plain thread without a target: runs on the event loop.
  EXPECT_EQ(simple.thread, "curl_event_loop");
}

TEST_F(AsyncCurlClientTest, MethodsAndBodiesReachTheServer) {
  EXPECT_EQ(fetch(HttpMethod::POST, server_->url("/echo"), "{\"a\":1}").body, "POST {\"a\":1}");
  // An empty body must still go out as a POST, not turn into a GET.
  EXPECT_EQ(fetch(HttpMethod::POST, server_->url("/echo")).body, "POST ");
  EXPECT_EQ(fetch(HttpMethod::DELETE, server_->url("/echo"), "bye").body, "DELETE bye");
  // A value outside the enumeration is sent as a plain GET.
  EXPECT_EQ(fetch(static_cast<HttpMethod>(7), server_->url("/echo")).body, "GET ");

  std::promise<std::string> done;
  client()->post(server_->url("/echo"), {"Content-Type: text/plain"}, "simple",
                 [&](bool, unsigned, const std::string& body) { done.set_value(body); });
  EXPECT_EQ(done.get_future().get(), "POST simple");
}

// The map holds just four named headers of the response, with lower-case keys and trimmed values.
// Lookup through get ignores case, and a header that was not kept, such as content-type, reads as
// an empty string.
TEST_F(AsyncCurlClientTest, KeepsOnlyTheNamedHeadersTrimmed) {
  Result r = fetch(HttpMethod::GET, server_->url("/headers"));
  ASSERT_TRUE(r.ok);
  HttpHeaders expected;
  expected["location"] = "/next/place";
  expected["x-rtc-session-id"] = "sess-1";
  expected["retry-after"] = "2";
  expected["eo-log-uuid"] = "log-7";
  EXPECT_EQ(r.headers, expected);
  EXPECT_EQ(r.headers.get("X-RTC-Session-Id"), "sess-1");
  EXPECT_EQ(r.headers.get("content-type"), "");
}

TEST_F(AsyncCurlClientTest, PostReportsTimingsAndConnectionReuse) {
  Result first = fetch(HttpMethod::POST, server_->url("/echo"), "one");
  Result second = fetch(HttpMethod::POST, server_->url("/echo"), "two");
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(first.timings.peerIp, "127.0.0.1");
  EXPECT_GT(first.timings.totalMs, 0);
  EXPECT_GE(first.timings.totalMs, first.timings.headersMs);
  // The second request runs on a connection that is already open, so there is no TCP or TLS
  // handshake to time and both values are 0.
  EXPECT_TRUE(second.timings.connectionReused);
  EXPECT_EQ(second.timings.tcpMs, 0);
  EXPECT_EQ(second.timings.tlsMs, 0);
}

TEST_F(AsyncCurlClientTest, ResponseLargerThanTheMaximumFails) {
  // The limit is inclusive: 1000 bytes pass with a maximum of 1000.
  Result fits = fetch(HttpMethod::GET, server_->url("/big/1000"), "", 0, 1000);
  EXPECT_TRUE(fits.ok);
  EXPECT_EQ(fits.body.size(), 1000u);
  Result tooBig = fetch(HttpMethod::GET, server_->url("/big/100000"), "", 0, 1000);
  EXPECT_FALSE(tooBig.ok);
  // A failed oversized response may still hand over part of the body, but not more than the
  // maximum.
  EXPECT_LE(tooBig.body.size(), 1000u);
}

TEST_F(AsyncCurlClientTest, UntrustedOrWrongHostCertificatesFail) {
  corvane::test::TestHttpsServer untrusted(certs_->untrustedCert(), certs_->untrustedKey());
  corvane::test::TestHttpsServer otherHost(certs_->otherHostCert(), certs_->otherHostKey());
  for (auto* server : {&untrusted, &otherHost}) {
    std::promise<Result> done;
    client()->get(server->url("/"), {}, [&](bool ok, unsigned code, const std::string& body) {
      done.set_value(Result{ok, 0, code, body, {}, {}, ""});
    });
    Result r = done.get_future().get();
    EXPECT_FALSE(r.ok);
    // Newer libcurl gives both names the same value, while older ones keep them apart, so either
    // is accepted.
    EXPECT_TRUE(r.code == CURLE_PEER_FAILED_VERIFICATION || r.code == CURLE_SSL_CACERT) << r.code;
    // Verification fails during the TLS handshake, before any HTTP request is sent, so the server
    // must not have counted one.
    EXPECT_EQ(server->requestCount(), 0);
  }
}

TEST_F(AsyncCurlClientTest, StalledServerTimesOutWithCode28) {
  // The full form carries no libcurl code; the completion log line does.
  auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
  auto logger = corvane::defaultLoggerKeep().get();
  // Added as the last sink and taken off again by pop_back below, so nothing else may add a sink
  // in between. The level is lowered to debug for the same stretch and then put back.
  logger->sinks().push_back(ring);
  auto level = logger->level();
  logger->set_level(spdlog::level::debug);

  auto started = std::chrono::steady_clock::now();
  Result r = fetch(HttpMethod::GET, server_->url("/stall"), "", 300);
  auto elapsed = std::chrono::steady_clock::now() - started;
  logger->set_level(level);
  logger->sinks().pop_back();

  EXPECT_FALSE(r.ok);
  // No response line arrived, so the status is 0 rather than an HTTP code.
  EXPECT_EQ(r.status, 0);
  // libcurl reads its own clock and counts the limit in whole milliseconds,
  // so it may end a few milliseconds short of 300 by ours.
  EXPECT_GE(elapsed, 300ms - 10ms) << "the limit, not an early failure";
  EXPECT_LT(elapsed, 5s);
  bool sawTimeout = false;
  // The space after 28 keeps a longer number that begins with 28 from matching.
  for (const auto& line : ring->last_formatted())
    if (line.find("completed, result=28 ") != std::string::npos) sawTimeout = true;
  EXPECT_TRUE(sawTimeout);
}

// Without a callback nobody could learn the outcome, so nothing is queued and the returned id is
// 0; ids of accepted requests are positive.
TEST_F(AsyncCurlClientTest, RefusesEmptyCallbacks) {
  EXPECT_EQ(client()->post(server_->url("/"), {}, "", nullptr), 0);
  EXPECT_EQ(client()->get(server_->url("/"), {}, nullptr), 0);
  EXPECT_EQ(client()->request(HttpMethod::GET, server_->url("/"), {}, "", nullptr), 0);
}

// The call itself is accepted, and the bad URL is reported through the callback as libcurl's code
// 3, malformed URL.
TEST_F(AsyncCurlClientTest, EmptyUrlFailsWithCode3) {
  std::promise<std::pair<bool, unsigned>> done;
  client()->get("", {}, [&](bool ok, unsigned code, const std::string&) { done.set_value({ok, code}); });
  auto [ok, code] = done.get_future().get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(code, 3u);
}

// Four caller threads send 100 requests each, half with an explicit target and half without. The
// callbacks count calls by request id, so 400 entries with a count of 1 prove that the ids are
// distinct and that no completion was lost or doubled.
TEST_F(AsyncCurlClientTest, ManyRequestsFromManyThreadsCompleteOnceOnTheirThread) {
  constexpr int kCallers = 4;
  constexpr int kPerCaller = 100;
  std::vector<std::unique_ptr<rtc::TaskThread>> callers;
  std::vector<std::unique_ptr<rtc::TaskThread>> targets;
  for (int i = 0; i < kCallers; ++i) {
    callers.push_back(rtc::TaskThread::create("caller" + std::to_string(i)));
    targets.push_back(rtc::TaskThread::create("target" + std::to_string(i)));
    callers.back()->start();
    targets.back()->start();
  }
  std::mutex mutex;
  std::map<long long, int> calls;
  std::atomic<int> wrongThread{0};
  std::atomic<int> done{0};
  std::promise<void> all;
  // Takes a pointer to the id slot because the id does not exist yet when the callback is built;
  // it is read only when the callback runs.
  auto count = [&](long long* idSlot, const std::string& expectedThread) {
    return [&, idSlot, expectedThread](bool ok, unsigned, const std::string& body) {
      if (!ok || body != "ok" || currentThreadName() != expectedThread) ++wrongThread;
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls[*idSlot];
      }
      if (++done == kCallers * kPerCaller) all.set_value();
    };
  };
  // Sized in full up front, since the callbacks keep pointers to its elements and growth would
  // move them.
  std::vector<long long> ids(kCallers * kPerCaller, 0);
  for (int c = 0; c < kCallers; ++c) {
    callers[c]->post([&, c] {
      for (int i = 0; i < kPerCaller; ++i) {
        long long* slot = &ids[c * kPerCaller + i];
        std::lock_guard<std::mutex> lock(mutex);  // the id is known before the callback reads it
        if (i % 2 == 0)  // no target: the caller's own task thread
          *slot = client()->get(server_->url("/"), {}, count(slot, callers[c]->name()));
        else
          *slot = client()->get(server_->url("/"), {}, count(slot, targets[c]->name()), 0, targets[c].get());
      }
    });
  }
  ASSERT_EQ(all.get_future().wait_for(60s), std::future_status::ready);
  // The last callback fulfils the promise while it is still running. An empty blocking call on
  // each thread waits behind it, so no callback is using the locals when they are checked and
  // destroyed.
  for (auto& t : targets) t->blockingCall([] {});
  for (auto& t : callers) t->blockingCall([] {});
  EXPECT_EQ(wrongThread.load(), 0);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(calls.size(), ids.size());
  for (auto& [id, n] : calls) {
    EXPECT_GT(id, 0);
    EXPECT_EQ(n, 1) << "request " << id;
  }
}

// The token is looked at again when the posted completion runs, not just when it is posted. An
// owner that unregisters on another thread is therefore spared callbacks already waiting in its
// queue.
TEST_F(AsyncCurlClientTest, UnregisteredOwnerGetsNoCallbackEvenWhenAlreadyPosted) {
  auto target = rtc::TaskThread::create("owner");
  target->start();
  long long token = client()->registerLifecycle();
  EXPECT_TRUE(client()->isLifecycleValid(token));

  // Hold the owner's thread so the completion waits there as a posted task.
  std::promise<void> release;
  auto gate = release.get_future().share();
  target->post([gate] { gate.wait(); });
  std::atomic<int> called{0};
  // Taken before the request, so the loop below can tell when this one has completed; it polls for
  // at most 2000 * 5 ms = 10 s.
  auto before = client()->getStats().completed;
  client()->get(server_->url("/"), {}, [&](bool, unsigned, const std::string&) { ++called; }, token, target.get());
  for (int i = 0; i < 2000 && client()->getStats().completed == before; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GT(client()->getStats().completed, before);
  std::this_thread::sleep_for(20ms);  // completion bookkeeping precedes the post by a few steps
  client()->unregisterLifecycle(token);
  EXPECT_FALSE(client()->isLifecycleValid(token));
  // Opens the gate only after the token is gone, which lets the waiting completion run and find
  // its owner invalid. The blocking call then makes sure its turn has passed before the count is
  // read.
  release.set_value();
  target->blockingCall([] {});
  EXPECT_EQ(called.load(), 0);

  // A token that was never registered queues but never calls back.
  std::promise<void> marker;
  client()->get(server_->url("/"), {}, [&](bool, unsigned, const std::string&) { ++called; }, 987654321,
                target.get());
  // Uses token 0, which stands for no owner and counts as valid, so its callback does arrive. It
  // marks the time by which the silent request should be through; the short sleep allows for the
  // two finishing in the other order.
  client()->get(server_->url("/"), {}, [&](bool, unsigned, const std::string&) { marker.set_value(); }, 0,
                target.get());
  marker.get_future().wait();
  std::this_thread::sleep_for(50ms);
  target->blockingCall([] {});
  EXPECT_EQ(called.load(), 0);
  EXPECT_TRUE(client()->isLifecycleValid(0));
}

// Covers both stages at which a cancel can land. A request cancelled in the queue is dropped and
// not counted as completed, while one cancelled in transfer runs on to its end and is counted, but
// without a callback.
TEST_F(AsyncCurlClientTest, CancelledRequestsNeverCallBack) {
  std::atomic<int> called{0};
  // Cancelled while queued: queued from a callback on the event loop itself,
  // so the loop cannot have taken it yet.
  std::promise<long long> inner;
  auto before = client()->getStats();
  client()->get(server_->url("/"), {}, [&](bool, unsigned, const std::string&) {
    // This callback has no target and was queued from a plain thread, so it runs on the event loop
    // and keeps the loop busy until the cancel below is done.
    long long id = client()->get(server_->url("/"), {}, [&](bool, unsigned, const std::string&) { ++called; });
    client()->cancelRequest(id);
    inner.set_value(id);
  });
  ASSERT_GT(inner.get_future().get(), 0);

  // Cancelled in transfer: the stalled transfer runs into its timeout quietly.
  long long token = client()->registerLifecycle();
  long long stalled = client()->request(
      HttpMethod::GET, server_->url("/stall"), {}, "",
      [&](bool, int, const std::string&, const HttpHeaders&, const HttpTimings&) { ++called; }, token, nullptr, 400);
  // Waits up to 1000 * 2 ms = 2 s for the loop to report an active transfer, so that the cancel
  // meets a running request and not a queued one.
  for (int i = 0; i < 1000 && client()->getStats().active == 0; ++i) std::this_thread::sleep_for(2ms);
  client()->cancelRequestsByToken(token);
  // The cancel does not cut the transfer short: completed rises by the second count only when the
  // 400 ms limit ends it.
  for (int i = 0; i < 2000 && client()->getStats().completed < before.completed + 2; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_GT(stalled, 0);
  auto after = client()->getStats();
  EXPECT_EQ(after.completed, before.completed + 2);  // the first request and the stalled one
  EXPECT_EQ(after.queued, 0);
  EXPECT_EQ(after.active, 0);
  EXPECT_EQ(called.load(), 0);
  client()->unregisterLifecycle(token);
}

// The class also works apart from its singleton. The result is awaited before the reset, so the
// destructor runs with no request outstanding.
TEST_F(AsyncCurlClientTest, OwnInstanceServesAndTearsDown) {
  auto own = std::make_unique<AsyncCurlClient>();
  std::promise<bool> done;
  own->get(server_->url("/"), {}, [&](bool ok, unsigned, const std::string&) { done.set_value(ok); });
  EXPECT_TRUE(done.get_future().get());
  own.reset();  // joins its loop and frees libcurl's handles
}

}  // namespace
