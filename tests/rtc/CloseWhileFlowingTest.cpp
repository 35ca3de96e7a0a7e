#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HangReport.h"
#include "ProcessCounters.h"
#include "TestPeer.h"

namespace rtc::test {
namespace {

// Ends the process when a step hangs: the hung thread could never be joined.
template <class F>
void boundedOrDie(const std::string& what, F step, int seconds = 30) {
  auto done = std::async(std::launch::async, std::move(step));
  if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return done.get();
  orvo::test::dieHung(what + " did not return within " + std::to_string(seconds) + " s");
}

// A connected pair whose answerer sends on every channel without a pause.
struct FloodedPair {
  std::unique_ptr<TestPeer> offerer, answerer;
  std::vector<std::shared_ptr<DataChannel>> local, remote;
};

// Closing a connection while the far side keeps sending on its data channels
// (a phone's control channels never fall quiet) returns, again and again.
TEST(CloseWhileFlowing, ClosingWhileTheFarSideSendsOnItsChannelsReturns) {
  auto factory = makeTestFactory("flood");
  ASSERT_TRUE(factory);
  constexpr int kRounds = 8, kPairs = 5, kChannels = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<FloodedPair> pairs(kPairs);
    for (auto& pair : pairs) {
      pair.offerer = std::make_unique<TestPeer>(*factory);
      pair.answerer = std::make_unique<TestPeer>(*factory);
      ASSERT_TRUE(pair.offerer->pc && pair.answerer->pc);
      for (int c = 0; c < kChannels; ++c) {
        pair.local.push_back(pair.offerer->pc->createDataChannel("flood" + std::to_string(c), {}));
        ASSERT_TRUE(pair.local.back());
      }
      ASSERT_TRUE(TestPeer::negotiate(*pair.offerer, *pair.answerer));
    }
    for (auto& pair : pairs) {
      ASSERT_TRUE(pair.offerer->waitConnected(20000)) << "round " << round;
      pair.remote = pair.answerer->waitRemoteChannels(kChannels, 20000);
      ASSERT_EQ(pair.remote.size(), static_cast<size_t>(kChannels)) << "round " << round;
    }
    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (auto& pair : pairs) {
      senders.emplace_back([&flooding, &sent, channels = pair.remote] {
        const DataBuffer message{std::string(600, 'x'), true};
        while (flooding) {
          for (const auto& channel : channels)
            if (channel->send(message)) ++sent;
          std::this_thread::yield();
        }
      });
    }
    // Media flows before the first close.
    ASSERT_TRUE(orvo::test::waitUntil([&] { return sent.load() > kPairs * kChannels * 20; }));
    for (auto& pair : pairs) {
      boundedOrDie("close of round " + std::to_string(round), [&] { pair.offerer->pc->close(); });
      pair.local.clear();
      boundedOrDie("release of round " + std::to_string(round), [&] { pair.offerer.reset(); });
    }
    flooding = false;
    for (auto& sender : senders) sender.join();
    for (auto& pair : pairs) {
      pair.remote.clear();
      boundedOrDie("answerer close", [&] { pair.answerer->pc->close(); });
    }
  }
}

}  // namespace
}  // namespace rtc::test
