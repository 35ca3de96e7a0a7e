#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "core/network/http_client.h"
#include "core/network/http_request_client.h"
#include "support/ServerTest.h"

namespace velksdk {
namespace {

int ThreadCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(dir)) count += e->d_name[0] != '.';
    ::closedir(dir);
  }
  return count;
}

// Threads that wind down on a loaded machine may take their time.
bool SettlesTo(int threads) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ThreadCount() > threads && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ThreadCount() <= threads;
}

// A thousand requests take as long as the machine makes them: the wait ends
// when all are done or when none has finished for `stall`.
struct Countdown {
  explicit Countdown(int n) : total(n), left(n) {}
  void Done() {
    std::lock_guard<std::mutex> lock(mutex);
    --left;
    cv.notify_all();
  }
  ::testing::AssertionResult Wait(std::chrono::seconds stall) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (left > 0) {
      const int before = left;
      if (!cv.wait_for(lock, stall, [&] { return left < before; })) {
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        return ::testing::AssertionFailure() << total - left << " of " << total << " requests finished in "
                                             << waited.count() << " s, none in the last " << stall.count() << " s";
      }
    }
    return ::testing::AssertionSuccess();
  }
  std::mutex mutex;
  std::condition_variable cv;
  const int total;
  int left;
};

using ConcurrencyTest = test::ServerTest;

constexpr int kRequests = 1000;

TEST_F(ConcurrencyTest, ThousandThreadPerRequestCallsCompleteAndLeaveNoThread) {
  // Warm up once so that lazily started library threads are counted in the baseline.
  auto client = std::make_shared<HttpClient>();
  client->SetCaInfo(server().CaFile());
  // A thousand TLS handshakes at once keep the one-threaded test peer busy for
  // seconds; the limit is for a slow machine, not for the behaviour.
  client->SetTimeoutMs(60000);
  client->Get(server().Url("/status/200"), {});
  int baseline = ThreadCount();

  Countdown done(kRequests);
  std::atomic<int> ok{0};
  for (int i = 0; i < kRequests; ++i) {
    client->PostAsync(server().Url("/status/200"), "n=" + std::to_string(i),
                      [&](const std::string& body) { ok += body == "status 200"; done.Done(); },
                      [&](const std::string&) { done.Done(); }, {});
  }
  client.reset();
  ASSERT_TRUE(done.Wait(std::chrono::seconds(30)));
  EXPECT_EQ(ok.load(), kRequests);
  EXPECT_TRUE(SettlesTo(baseline)) << ThreadCount() << " threads 60 s after the requests, baseline " << baseline;
}

TEST_F(ConcurrencyTest, ThousandQueuedRequestsOnOneClient) {
  int baseline = ThreadCount();
  auto client = CreateHttpClient();
  client->SetCaInfo(server().CaFile());
  Countdown done(kRequests);
  std::atomic<int> ok{0};
  std::vector<std::shared_ptr<HttpRequestHandle>> handles;
  for (int i = 0; i < kRequests; ++i) {
    handles.push_back(client->GetAsync(server().Url("/status/200"), [&](const HttpResp& r) {
      ok += r.status_code == 200;
      done.Done();
    }));
  }
  ASSERT_TRUE(done.Wait(std::chrono::seconds(30)));
  EXPECT_EQ(ok.load(), kRequests);
  client.reset();
  EXPECT_TRUE(SettlesTo(baseline)) << ThreadCount() << " threads 60 s after the requests, baseline " << baseline;
}

}  // namespace
}  // namespace velksdk
