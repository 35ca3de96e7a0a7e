#include <gst/gst.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "ElementFactory.h"
#include "HangReport.h"
#include "PhoneCall.h"
#include "ProcessCounters.h"
#include "TestPeer.h"

namespace rtc::test {
namespace {

using Clock = std::chrono::steady_clock;

// What a peer that vanished leaves behind: nothing acknowledges what we send.
constexpr size_t kQueuedBytes = 1536 * 1024;
constexpr size_t kMessageBytes = 64 * 1024;
// What a close may take. A sanitizer slows every step of it many times over
// (and writes its reports of GLib's uninstrumented locking meanwhile); the
// fault was a close that never returned.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long long kCloseBoundMs = 10000;
#else
constexpr long long kCloseBoundMs = 1000;
#endif

// Queues kQueuedBytes on channel; false when a send was refused.
bool queueOnChannel(DataChannel& channel) {
  const DataBuffer message{std::string(kMessageBytes, 'q'), true};
  for (size_t queued = 0; queued < kQueuedBytes; queued += kMessageBytes)
    if (!channel.send(message)) return false;
  return true;
}

// Closes pc and returns how long that took, ending the process when it hangs.
std::chrono::milliseconds timedClose(PeerConnection& pc, const std::string& what) {
  auto done = std::async(std::launch::async, [&pc] {
    const auto start = Clock::now();
    pc.close();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  });
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    orvo::test::dieHung(what + ": close() did not return within 30 s");
  return done.get();
}

// Once the channel has handed the transport some of the bytes, the rest wait
// for room the vanished peer never makes.
bool transportHolds(ChannelRecorder& recorder) {
  return orvo::test::waitUntil([&] { return recorder.bytesReportedSent() > 0; }, std::chrono::seconds(10));
}

enum class Vanish { kStopped, kKilled };

struct PhoneCase {
  const char* name;
  bool rtcOffers;
  Vanish vanish;
};

void PrintTo(const PhoneCase& c, std::ostream* os) {
  *os << (c.rtcOffers ? "we offer" : "the phone offers") << ", then the phone's process is "
      << (c.vanish == Vanish::kStopped ? "stopped" : "killed");
}

const PhoneCase kPhoneCases[] = {
    {"RtcOffersPhoneStopped", true, Vanish::kStopped},
    {"RtcOffersPhoneKilled", true, Vanish::kKilled},
    {"RtcAnswersPhoneStopped", false, Vanish::kStopped},
    {"RtcAnswersPhoneKilled", false, Vanish::kKilled},
};

// Our offer with a channel of our own (as the Vorn and cloud-rendering legs
// make), answered by the phone.
bool offerToPhone(JsonLineProcess& phone, TestPeer& peer) {
  SessionDescription offer, answer;
  if (!createDescription(*peer.pc, true, &offer) || !applyDescription(*peer.pc, true, offer)) return false;
  Json::Value remote;
  remote["cmd"] = "remote";
  remote["type"] = "offer";
  remote["sdp"] = offer.sdp;
  Json::Value event;
  if (!phone.command(remote) || !phone.waitEvent("sdp", &event) || event["type"].asString() != "answer") return false;
  return applyDescription(*peer.pc, false, {SdpType::kAnswer, event["sdp"].asString()});
}

class CloseVanishedPhone : public ::testing::TestWithParam<PhoneCase> {};

// A phone whose process stopped or died while our channel holds 1.5 MB it
// never acknowledged: the close returns at once, whichever side offered.
TEST_P(CloseVanishedPhone, CloseReturnsWithinASecond) {
  const PhoneCase& c = GetParam();
  auto factory = makeTestFactory("vanish");
  ASSERT_TRUE(factory);
  JsonLineProcess phone;
  auto peer = std::make_unique<PhonePeer>(*factory, phone);
  ASSERT_TRUE(peer->pc);
  ASSERT_TRUE(phone.start(PHONE_MEDIA_BINARY, {"--pad-code", "PM-VANISH"}, peer->candidateHandler()));
  ASSERT_TRUE(phone.waitEvent("ready", nullptr)) << "phone-media did not start";

  std::shared_ptr<DataChannel> channel;
  if (c.rtcOffers) {
    channel = peer->pc->createDataChannel("input", {});
    ASSERT_TRUE(channel);
    ASSERT_TRUE(offerToPhone(phone, *peer)) << c.name << ": the phone did not answer our offer";
  } else {
    ASSERT_TRUE(answerPhoneOffer(phone, *peer)) << c.name << ": the phone's offer was not answered";
    channel = peer->waitRemoteChannel(20000);
    ASSERT_TRUE(channel) << c.name << ": the phone's channel never came";
  }
  ASSERT_TRUE(peer->waitConnected(20000)) << c.name;
  ChannelRecorder recorder(channel);
  ASSERT_TRUE(recorder.waitState(DataChannelState::kOpen, 20000)) << c.name << ": the channel never opened";

  ASSERT_EQ(kill(phone.pid(), c.vanish == Vanish::kStopped ? SIGSTOP : SIGKILL), 0);
  ASSERT_TRUE(queueOnChannel(*channel)) << c.name << ": a send was refused";
  ASSERT_TRUE(transportHolds(recorder)) << c.name << ": nothing reached the transport";

  const auto took = timedClose(*peer->pc, c.name);
  std::printf("%s: close() returned in %lld ms with %llu bytes buffered\n", c.name,
              static_cast<long long>(took.count()), static_cast<unsigned long long>(kQueuedBytes));
  EXPECT_LT(took.count(), kCloseBoundMs) << c.name << ": close() took " << took.count() << " ms with "
                                << kQueuedBytes << " bytes queued for a phone that vanished";
  channel.reset();
  phone.stop(2000);  // SIGKILL reaches a stopped child too
  peer.reset();
}

INSTANTIATE_TEST_SUITE_P(Phone, CloseVanishedPhone, ::testing::ValuesIn(kPhoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer in this process whose transport no longer moves a packet either way.
void freezeTransport(GstElement* webrtcbin) {
  auto drop = [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; };
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(webrtcbin));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    const char* padName = madeBy(element, "nicesrc") ? "src" : madeBy(element, "nicesink") ? "sink" : nullptr;
    if (GstPad* pad = padName ? gst_element_get_static_pad(element, padName) : nullptr) {
      gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), drop,
                        nullptr, nullptr);
      gst_object_unref(pad);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

// One connection whose partner froze with 1.5 MB queued, closed; the close's
// duration, or -1 when the pair did not get that far.
long long closeOneFrozen(PeerConnectionFactory& factory, bool ourSideOffers) {
  TestPeer offerer(factory), answerer(factory);
  if (!offerer.pc || !answerer.pc) return -1;
  auto offered = offerer.pc->createDataChannel("input", {});
  if (!offered || !TestPeer::negotiate(offerer, answerer) || !offerer.waitConnected(20000)) return -1;
  TestPeer& ours = ourSideOffers ? offerer : answerer;
  TestPeer& frozen = ourSideOffers ? answerer : offerer;
  auto channel = ourSideOffers ? offered : answerer.waitRemoteChannel(20000);
  if (!channel) return -1;
  ChannelRecorder recorder(channel);
  if (!recorder.waitState(DataChannelState::kOpen, 20000)) return -1;
  freezeTransport(frozen.pc->webrtcbin());
  if (!queueOnChannel(*channel) || !transportHolds(recorder)) return -1;
  const auto took = timedClose(*ours.pc, ourSideOffers ? "offerer" : "answerer");
  frozen.pc->close();
  return took.count();
}

// Many such closes, alternately as offerer and answerer, give back their
// threads and descriptors.
TEST(CloseFrozenPeer, RepeatedClosesReturnFastAndLeaveThreadsAndDescriptorsFlat) {
  auto factory = makeTestFactory("frozen");
  ASSERT_TRUE(factory);
  const int factoryThreads = orvo::test::ProcessCounters::now().threads;
  const int poolThreads = 3;  // GStreamer's clock and pooled streaming threads
  for (int round = 0; round < 4; ++round) ASSERT_GE(closeOneFrozen(*factory, round % 2 == 0), 0) << "warm-up";
  malloc_trim(0);
  const auto baseline = orvo::test::ProcessCounters::now();

  constexpr int kCycles = 200;
  const auto budget = Clock::now() + std::chrono::seconds(60);
  long long slowest = 0;
  int cycles = 0;
  for (; cycles < kCycles && Clock::now() < budget; ++cycles) {
    const bool offers = cycles % 2 == 0;
    const long long took = closeOneFrozen(*factory, offers);
    ASSERT_GE(took, 0) << "cycle " << cycles << " did not connect and queue";
    EXPECT_LT(took, kCloseBoundMs) << "cycle " << cycles << ": the " << (offers ? "offerer" : "answerer") << "'s close took "
                          << took << " ms";
    slowest = std::max(slowest, took);
  }
  orvo::test::ProcessCounters after;
  const bool flat = orvo::test::waitUntil(
      [&] {
        after = orvo::test::ProcessCounters::now();
        return after.threads <= factoryThreads + poolThreads && after.fileDescriptors <= baseline.fileDescriptors;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(flat) << factoryThreads << " threads with the factory alone; before " << baseline.describe()
                    << ", after " << cycles << " closes " << after.describe() << ": " << orvo::test::threadNames();
  std::printf("%d closes of a connection whose peer froze with %zu bytes queued: slowest %lld ms; before %s, after %s\n",
              cycles, kQueuedBytes, slowest, baseline.describe().c_str(), after.describe().c_str());
}

}  // namespace
}  // namespace rtc::test
