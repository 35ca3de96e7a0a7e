#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probe/ProbePool.h"
#include "probe/StunMessage.h"
#include "probe/VornEdgeRtt.h"

namespace {

using namespace corvane;
using namespace std::chrono;
namespace stun = corvane::vornprobe::stun;

// Made-up credentials: the real ones are the service's and live only in configuration.
const char* const kUserPrefix = "test-pre";
const char* const kUserSuffix = "-post1";
const char* const kPasswordPrefix = "0123456789abcdef";
const char* const kUfrag = "Ab+/9xyz";

// A STUN responder on 127.0.0.1 that answers binding requests, or stays silent.
class StunResponder {
 public:
  explicit StunResponder(bool answer) : answer_(answer) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StunResponder() {
    stopping_ = true;
    thread_.join();  // wakes within its 200 ms receive time-out
    close(fd_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_.load(); }
  bool waitForRequests(int count, milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.load() >= count; });
  }
  std::string lastUsername() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastUsername_;
  }
  std::vector<steady_clock::time_point> arrivals() {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
  }

 private:
  void serve() {
    timeval timeout{0, 200000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string password = std::string(kPasswordPrefix) + kUfrag;
    while (!stopping_) {
      char buffer[512];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) continue;
      const std::string request(buffer, static_cast<size_t>(n));
      if (!stun::verify(request, password)) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back(steady_clock::now());
        lastUsername_ = request.substr(24, static_cast<size_t>((uint8_t(request[22]) << 8) | uint8_t(request[23])));
        ++requests_;
      }
      changed_.notify_all();
      if (!answer_) continue;
      const std::string reply = stun::encode(stun::kBindingSuccess, request.substr(8, 12), {}, password);
      sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  bool answer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string lastUsername_;
  std::vector<steady_clock::time_point> arrivals_;
  std::thread thread_;
};

std::string answerSdp(bool edgeCandidate, bool attribute, const std::string& ufrag) {
  std::string sdp = "v=0\r\n";
  if (edgeCandidate) sdp += "a=candidate:edge1 1 udp 1 127.0.0.1 9 typ host\r\n";
  sdp += "a=ice-ufrag:\r\na=ice-ufrag:" + ufrag + "\r\n";
  if (attribute) sdp += "a=x-rtc-edge-rtt:1\r\n";
  return sdp;
}

int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

class VornEdgeRttTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VORN_EDGE_PROBE_USER_PREFIX", kUserPrefix, 1);
    setenv("VORN_EDGE_PROBE_USER_SUFFIX", kUserSuffix, 1);
    setenv("VORN_EDGE_PROBE_PASSWORD_PREFIX", kPasswordPrefix, 1);
  }
};

TEST_F(VornEdgeRttTest, MeasuresTheEdgeAndReportsIt) {
  vornprobe::ProbePool pool;
  StunResponder responder(true);
  VornEdgeRtt edge(&pool);
  edge.setAnswer(3, answerSdp(true, true, kUfrag));
  std::mutex mutex;
  std::condition_variable cv;
  int64_t measured = 0;
  const int64_t first = edge.sample(3, responder.address(), "127.0.0.1", [&](int64_t rtt) {
    std::lock_guard<std::mutex> lock(mutex);
    measured = rtt;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, seconds(10), [&] { return measured > 0; }));
  }
  EXPECT_GE(measured, 1);
  // Nothing was known yet, unless the probe came back on loopback before sample read its result.
  EXPECT_TRUE(first == 0 || first == measured) << "the first sample gave " << first << " ms, the probe " << measured;
  EXPECT_EQ(responder.lastUsername(), std::string(kUserPrefix) + kUfrag + kUserSuffix);
  EXPECT_EQ(edge.sample(3, responder.address(), "127.0.0.1"), measured) << "held off: no second probe";
  EXPECT_EQ(responder.requests(), 1);
  EXPECT_EQ(edge.latest(3), measured);
  EXPECT_EQ(edge.latest(2), 0);
  EXPECT_EQ(edge.playbackRtt(3, 99, responder.address(), "127.0.0.1"), measured);
  EXPECT_EQ(edge.playbackRtt(3, 99, "127.0.0.1:1", "127.0.0.1"), std::nullopt) << "edge answer, other path";
  EXPECT_EQ(edge.playbackRtt(2, 99, responder.address(), "127.0.0.1"), std::nullopt) << "old round";

  // A new path starts afresh and may be probed at once.
  StunResponder other(true);
  EXPECT_EQ(edge.sample(3, other.address(), ""), 0);
  EXPECT_TRUE(other.waitForRequests(1, seconds(10)));
}

TEST_F(VornEdgeRttTest, AnswersThatDisableProbing) {
  vornprobe::ProbePool pool;
  StunResponder responder(true);
  struct Case {
    const char* name;
    std::string sdp;
  };
  const Case cases[] = {
      {"no attribute", answerSdp(true, false, kUfrag)},
      {"short fragment", answerSdp(true, true, "abc")},
      {"dash in fragment", answerSdp(true, true, "abc-def")},
      {"empty answer", ""},
  };
  for (const Case& c : cases) {
    VornEdgeRtt edge(&pool);
    edge.setAnswer(1, c.sdp);
    EXPECT_EQ(edge.sample(1, responder.address(), ""), 0) << c.name;
  }
  // Every probe that would have run was offered before this one, and the pool is first-in first-out.
  VornEdgeRtt enabled(&pool);
  enabled.setAnswer(1, answerSdp(true, true, kUfrag));
  enabled.sample(1, responder.address(), "");
  ASSERT_TRUE(responder.waitForRequests(1, seconds(10)));
  EXPECT_EQ(responder.requests(), 1);
}

TEST_F(VornEdgeRttTest, PlaybackFallbackWithoutEdgeCandidates) {
  VornEdgeRtt edge;
  edge.setAnswer(1, answerSdp(false, false, kUfrag));
  EXPECT_EQ(edge.playbackRtt(1, 42, "127.0.0.1:9", ""), 42);
  EXPECT_EQ(edge.playbackRtt(1, -5, "127.0.0.1:9", ""), 0);
  EXPECT_EQ(edge.playbackRtt(2, 42, "127.0.0.1:9", ""), std::nullopt);
  edge.setAnswer(1, answerSdp(true, false, kUfrag));
  EXPECT_EQ(edge.playbackRtt(1, 42, "127.0.0.1:9", ""), std::nullopt) << "edge candidates: no fallback";
}

TEST_F(VornEdgeRttTest, SilentEdgesFillEightWorkersAndEightPlaces) {
  // A sanitizer runtime starts a helper thread of its own with the process's first thread.
  std::thread([] {}).join();
  const int before = threadCount();
  vornprobe::ProbePool pool;
  EXPECT_EQ(threadCount(), before + 8);
  StunResponder responder(false);
  std::vector<std::unique_ptr<VornEdgeRtt>> legs;
  for (int i = 0; i < 100; ++i) {
    legs.push_back(std::make_unique<VornEdgeRtt>(&pool));
    legs.back()->setAnswer(1, answerSdp(true, true, kUfrag));
    legs.back()->sample(1, responder.address(), "");
  }
  // Eight probes run; up to eight more wait (how many depends on how fast the workers
  // woke), and a waiting one starts only when a running one ends at its 3 s time-out.
  ASSERT_TRUE(responder.waitForRequests(8, seconds(10)));
  // Wait until every worker is free again: eight markers offered then all run.
  std::atomic<int> markers{0};
  for (int offered = 0; offered < 8;) {
    if (pool.offer([&] { ++markers; })) {
      ++offered;
    } else {
      std::this_thread::sleep_for(milliseconds(50));  // polling while the queue is full
    }
  }
  const auto deadline = steady_clock::now() + seconds(20);
  while (markers.load() < 8 && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(markers.load(), 8);
  const auto arrivals = responder.arrivals();
  EXPECT_GE(arrivals.size(), 8u);
  EXPECT_LE(arrivals.size(), 16u) << "the other legs were refused and started nothing";
  for (size_t i = 0; i + 8 < arrivals.size(); ++i) {
    EXPECT_GE(duration_cast<milliseconds>(arrivals[i + 8] - arrivals[i]).count(), 2900) << "never nine at once";
  }
  const int sent = responder.requests();
  // A refused leg set no hold-off: it probes on its next sample. Which legs were taken
  // depends on when the workers woke, but at most 16 of the 100 were, so sampling them
  // all again must fill the workers once more.
  for (auto& leg : legs) leg->sample(1, responder.address(), "");
  EXPECT_TRUE(responder.waitForRequests(sent + 8, seconds(15)))
      << "only " << responder.requests() - sent << " of the refused legs probed again";
  EXPECT_EQ(threadCount(), before + 8 + 1) << "the responder's thread only";
}

}  // namespace
