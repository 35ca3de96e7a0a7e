/*
 * Drives two in-process peer connections through an offer/answer exchange and records what their
 * observers report, so that a test can block until something has happened. Callbacks change the
 * recorded fields through Waiter::update, which locks, changes and notifies; the wait methods
 * sleep on that same Waiter, and the list getters return copies taken under its mutex. Requests
 * that answer through a callback become blocking calls by way of a promise. Negotiation sets both
 * partners before it applies a description, because a trickled candidate goes straight to the
 * partner's connection.
 */
#include "TestPeer.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <type_traits>
#include <variant>

#include "rtc/StatsReport.h"
#include "rtc/TaskThread.h"

namespace rtc::test {

bool onSignalingThread() {
  TaskThread* thread = TaskThread::current();
  const std::string suffix = "-signal";
  // The name must be longer than the suffix, so "test-signal" matches (11 characters, compared
  // from position 4) while a bare "-signal" does not. A thread without a current TaskThread gives
  // false.
  return thread && thread->name().size() > suffix.size() &&
         thread->name().compare(thread->name().size() - suffix.size(), suffix.size(), suffix) == 0;
}

ChannelRecorder::ChannelRecorder(std::shared_ptr<DataChannel> channel) : channel_(std::move(channel)) {
  // The channel is used at once, so it must not be null.
  channel_->registerObserver(this);
}

// The channel is shared and may outlive the recorder, so the raw observer pointer has to be taken
// back here.
ChannelRecorder::~ChannelRecorder() { channel_->unregisterObserver(); }

void ChannelRecorder::onStateChange() {
  DataChannelState state = channel_->state();
  bool off = !onSignalingThread();
  waiter_.update([&] {
    states_.push_back(state);
    // The flag is sticky: one callback on a wrong thread keeps it true for the recorder's whole
    // life.
    offThread_ = offThread_ || off;
  });
}

void ChannelRecorder::onMessage(const DataBuffer& buffer) {
  bool off = !onSignalingThread();
  waiter_.update([&] {
    messages_.push_back(buffer);
    offThread_ = offThread_ || off;
  });
}

void ChannelRecorder::onBufferedAmountChange(uint64_t sent) {
  bool off = !onSignalingThread();
  waiter_.update([&] {
    // Each report is added to the sum, so reports of 100 and 50 bytes leave 150.
    reportedSent_ += sent;
    offThread_ = offThread_ || off;
  });
}

uint64_t ChannelRecorder::bytesReportedSent() {
  // Returns as soon as the first bytes are reported, so the sum may still be growing; after 2 s
  // without a report the result is 0. The lock is taken anew below because waitFor has released it
  // by then.
  waiter_.waitFor([&] { return reportedSent_ > 0; }, 2000);
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return reportedSent_;
}

bool ChannelRecorder::callbacksOnSignalingThread() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return !offThread_;
}

bool ChannelRecorder::waitState(DataChannelState state, int ms) {
  // Asks the channel itself rather than states_, so a state reached before the recorder was
  // registered counts too. The condition is looked at again when a callback notifies the waiter.
  return waiter_.waitFor([&] { return channel_->state() == state; }, ms);
}

bool ChannelRecorder::waitMessages(size_t count, int ms) {
  return waiter_.waitFor([&] { return messages_.size() >= count; }, ms);
}

std::vector<DataBuffer> ChannelRecorder::messages() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return messages_;
}

std::vector<DataChannelState> ChannelRecorder::states() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return states_;
}

TestPeer::TestPeer(PeerConnectionFactory& factory, Configuration config) {
  // The connection gets the relay, not this object, so a handler overridden in a derived peer is
  // reached only through the relay's forwarding.
  pc = factory.createPeerConnection(config, &relay_);
}

TestPeer::~TestPeer() {
  // Closing comes first, while the relay and the recorded lists that callbacks use still exist.
  // The pointer is null when the factory made no connection.
  if (pc) pc->close();
}

// Takes the waiter's mutex itself, so handlers call it before their own update and never from
// inside one: the mutex is not recursive and nesting would deadlock.
void TestPeer::noteThread() {
  if (onSignalingThread()) return;
  waiter_.update([&] { offThread_ = true; });
}
bool TestPeer::callbacksOnSignalingThread() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return !offThread_;
}
void TestPeer::onSignalingChange(SignalingState state) {
  noteThread();
  waiter_.update([&] { signaling_.push_back(state); });
}
void TestPeer::onIceConnectionChange(IceConnectionState) { noteThread(); }
void TestPeer::onConnectionChange(PeerConnectionState state) {
  noteThread();
  waiter_.update([&] { connection_ = state; });
}
void TestPeer::onIceGatheringChange(IceGatheringState state) {
  noteThread();
  waiter_.update([&] { gathering_ = state; });
}
void TestPeer::onIceCandidate(const IceCandidate& candidate) {
  noteThread();
  // The atomic is read once, so the null check and the use below see the same peer even if the
  // test thread changes partner in between.
  TestPeer* to = partner;
  if (trickle && to && to->pc) to->pc->addIceCandidate(candidate, nullptr);
}
void TestPeer::onDataChannel(std::shared_ptr<DataChannel> channel) {
  noteThread();
  waiter_.update([&] { remoteChannels_.push_back(channel); });
}
void TestPeer::onTrack(std::shared_ptr<RtpTransceiver> transceiver) {
  noteThread();
  waiter_.update([&] { tracks_.push_back(transceiver); });
}

// The first description of a process starts GStreamer's pipeline, which a
// loaded machine may take many seconds over: a ceiling, not a speed.
constexpr std::chrono::seconds kDescriptionWait{60};

bool createDescription(PeerConnection& pc, bool offer, SessionDescription* out) {
  // The promise is shared with the callback, so a reply that comes after the wait has given up
  // still finds a live promise to set.
  auto done = std::make_shared<std::promise<std::pair<bool, SessionDescription>>>();
  auto result = done->get_future();
  auto reply = [done](const RtcError& error, const SessionDescription& desc) {
    done->set_value({error.ok(), desc});
  };
  offer ? pc.createOffer(reply) : pc.createAnswer(reply);
  if (result.wait_for(kDescriptionWait) != std::future_status::ready) return false;
  // The description is copied out even when the error says the step failed, so callers must go by
  // the return value; on a timeout the output stays untouched.
  auto [ok, desc] = result.get();
  *out = desc;
  return ok;
}

bool applyDescription(PeerConnection& pc, bool local, const SessionDescription& desc) {
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  auto reply = [done](const RtcError& error) { done->set_value(error.ok()); };
  local ? pc.setLocalDescription(desc, reply) : pc.setRemoteDescription(desc, reply);
  // The result is fetched only once it is ready, since get() would otherwise block past the time
  // limit.
  return result.wait_for(kDescriptionWait) == std::future_status::ready && result.get();
}

bool TestPeer::negotiate(TestPeer& offerer, TestPeer& answerer) {
  offerer.partner = &answerer;
  answerer.partner = &offerer;
  SessionDescription offer, answer;
  // The steps run strictly in this order and the first failure ends the chain: the offer is made,
  // set locally and then remotely, and the answer goes the same way back.
  return createDescription(*offerer.pc, true, &offer) && applyDescription(*offerer.pc, true, offer) &&
         applyDescription(*answerer.pc, false, offer) && createDescription(*answerer.pc, false, &answer) &&
         applyDescription(*answerer.pc, true, answer) && applyDescription(*offerer.pc, false, answer);
}

bool TestPeer::negotiateWithoutTrickle(TestPeer& offerer, TestPeer& answerer) {
  // Trickling is switched off on both sides before any description is applied, so that no
  // candidate reaches the partner except inside a description.
  offerer.trickle = answerer.trickle = false;
  offerer.partner = &answerer;
  answerer.partner = &offerer;
  SessionDescription offer, answer;
  if (!createDescription(*offerer.pc, true, &offer) || !applyDescription(*offerer.pc, true, offer) ||
      !offerer.waitGatheringComplete())
    return false;
  // Read again after gathering has completed: the description from createDescription was made
  // before gathering and lacks the candidates found since.
  auto fullOffer = offerer.pc->localDescription();
  if (!fullOffer || !applyDescription(*answerer.pc, false, *fullOffer) ||
      !createDescription(*answerer.pc, false, &answer) || !applyDescription(*answerer.pc, true, answer) ||
      !answerer.waitGatheringComplete())
    return false;
  auto fullAnswer = answerer.pc->localDescription();
  return fullAnswer && applyDescription(*offerer.pc, false, *fullAnswer);
}

bool TestPeer::waitConnected(int ms) {
  return waiter_.waitFor([&] { return connection_ == PeerConnectionState::kConnected; }, ms);
}

bool TestPeer::waitGatheringComplete(int ms) {
  return waiter_.waitFor([&] { return gathering_ == IceGatheringState::kComplete; }, ms);
}

std::shared_ptr<DataChannel> TestPeer::waitRemoteChannel(int ms) {
  std::shared_ptr<DataChannel> found;
  // The outcome of the wait is not needed: the list is checked again under the lock, and a null
  // pointer tells the caller that no channel came.
  waiter_.waitFor([&] { return !remoteChannels_.empty(); }, ms);
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  if (!remoteChannels_.empty()) found = remoteChannels_.front();
  return found;
}

std::vector<std::shared_ptr<DataChannel>> TestPeer::waitRemoteChannels(size_t count, int ms) {
  // The whole list is returned, so it holds more than count entries when further channels have
  // already arrived, and fewer after a timeout.
  waiter_.waitFor([&] { return remoteChannels_.size() >= count; }, ms);
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return remoteChannels_;
}

std::shared_ptr<VideoReceiveStream> TestPeer::waitVideoStream(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Polls every 5 ms because no waiter update announces that a reported transceiver has gained its
  // receive stream. With ms at 0 or below the loop body does not run and the result is null.
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& transceiver : tracks())
      if (auto stream = transceiver->videoReceiveStream()) return stream;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

std::vector<std::shared_ptr<RtpTransceiver>> TestPeer::tracks() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return tracks_;
}

std::vector<SignalingState> TestPeer::signalingStates() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return signaling_;
}

PeerConnectionState TestPeer::lastConnectionState() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return connection_;
}

std::shared_ptr<const StatsReport> statsReport(PeerConnection& pc) {
  auto done = std::make_shared<std::promise<std::shared_ptr<const StatsReport>>>();
  pc.getStats([done](std::shared_ptr<const StatsReport> report) { done->set_value(report); });
  // Taking the future after the request is fine: a promise keeps a value that was set before
  // anyone asked for it.
  auto result = done->get_future();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return nullptr;
  return result.get();
}

void print(const StatsReport& report) {
  for (const auto& [id, stats] : report.all()) {
    std::string line = stats.type + " " + id + ":";
    for (const auto& [name, value] : stats.members)
      line += " " + name + "=" + std::visit([](const auto& v) {
        // The choice is made at compile time because std::to_string has no overload for strings;
        // numbers go through it, so a double of 2.5 prints as 2.500000.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) return v;
        else return std::to_string(v);
      }, value);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

double inboundRtpPackets(TestPeer& peer, const std::string& kind) {
  const auto report = statsReport(*peer.pc);
  // A missing report also counts as 0 packets, so a caller cannot tell it from a stream that
  // received nothing. Otherwise objects of the same kind are summed: 120 and 30 packets give 150.
  if (!report) return 0;
  double packets = 0;
  for (const Stats* stats : report->ofType("inbound-rtp"))
    if (stats->text("kind") == kind) packets += stats->number("packetsReceived").value_or(0);
  return packets;
}

std::unique_ptr<PeerConnectionFactory> makeTestFactory(const std::string& name) {
  FactoryOptions options;
  options.name = name;
  // When the variable is set, whatever its value, the address list keeps the default of
  // FactoryOptions.
  if (!std::getenv("ORVO_ICE_LOCAL_ADDRESSES")) options.iceLocalAddresses = {"127.0.0.1"};
  // RTC_TEST_LOG=1 shows the layer's log and GStreamer's warnings.
  if (std::getenv("RTC_TEST_LOG"))
    options.log = [](LogSeverity severity, const std::string& line) {
      std::fprintf(stderr, "[rtc %d] %s\n", static_cast<int>(severity), line.c_str());
    };
  return PeerConnectionFactory::create(options);
}

}  // namespace rtc::test
