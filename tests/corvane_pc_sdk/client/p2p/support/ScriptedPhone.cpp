/*
 * Plays the phone's end of a connection and makes the asynchronous peer connection usable from
 * straight-line test code. Observer callbacks store what they get through waiter_.update, and the
 * wait methods block on that same state. Offers and answers block on promises until the
 * description has been made and set, so do not call them from the thread that delivers those
 * callbacks.
 */
#include "ScriptedPhone.h"

#include <future>

namespace corvane::test {

ScriptedPhone::ScriptedPhone(rtc::PeerConnectionFactory& factory) {
  pc = factory.createPeerConnection({}, this);
  // Created before any description is made, so that the first offer already covers a data channel.
  if (pc) phoneChannel = pc->createDataChannel("phone", {});
}

ScriptedPhone::~ScriptedPhone() {
  // The connection holds this object as its observer, so it is closed while the members its
  // callbacks write to still exist.
  if (pc) pc->close();
}

void ScriptedPhone::onIceCandidate(const rtc::IceCandidate& candidate) {
  waiter_.update([&] { candidates_.push_back(candidate); });
}

void ScriptedPhone::onDataChannel(std::shared_ptr<rtc::DataChannel> channel) {
  waiter_.update([&] { channels_.push_back(channel); });
}

void ScriptedPhone::onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) {
  waiter_.update([&] { tracks_.push_back(transceiver); });
}

void ScriptedPhone::onConnectionChange(rtc::PeerConnectionState state) {
  // Set once and not cleared on a later disconnect: waitConnected tells whether the phone was ever
  // connected, not whether it is now.
  if (state == rtc::PeerConnectionState::kConnected) waiter_.update([&] { connected_ = true; });
}

namespace {

std::string describe(rtc::PeerConnection& pc, bool offer,
                     const std::function<std::string(std::string)>& munge = nullptr) {
  std::promise<rtc::SessionDescription> made;
  auto done = [&](const rtc::RtcError&, const rtc::SessionDescription& description) { made.set_value(description); };
  if (offer)
    pc.createOffer(done);
  else
    pc.createAnswer(done);
  // The callbacks refer to local promises, so the function must not return before they have run;
  // both waits are without a time limit.
  rtc::SessionDescription description = made.get_future().get();
  // Changed before it is set, so the local description and the returned text are the same.
  if (munge) description.sdp = munge(description.sdp);
  std::promise<void> set;
  pc.setLocalDescription(description, [&](const rtc::RtcError&) { set.set_value(); });
  set.get_future().get();
  return description.sdp;
}

}  // namespace

std::string ScriptedPhone::createOffer() { return describe(*pc, true); }

std::string ScriptedPhone::answer(const std::string& remoteOfferSdp,
                                  const std::function<std::string(std::string)>& munge) {
  std::promise<bool> set;
  pc->setRemoteDescription({rtc::SdpType::kOffer, remoteOfferSdp},
                           [&](const rtc::RtcError& error) { set.set_value(error.ok()); });
  // An empty string means that the remote offer was refused; no answer is made then.
  if (!set.get_future().get()) return {};
  return describe(*pc, false, munge);
}

bool ScriptedPhone::applyAnswer(const std::string& sdp) {
  std::promise<bool> set;
  pc->setRemoteDescription({rtc::SdpType::kAnswer, sdp}, [&](const rtc::RtcError& error) { set.set_value(error.ok()); });
  return set.get_future().get();
}

void ScriptedPhone::addCandidate(const rtc::IceCandidate& candidate) { pc->addIceCandidate(candidate, nullptr); }

// On time-out this returns what has arrived, which may be fewer than count; it may also be more.
// The lock is taken for the copy because candidates can still be coming in.
std::vector<rtc::IceCandidate> ScriptedPhone::waitCandidates(size_t count, int ms) {
  waiter_.waitFor([&] { return candidates_.size() >= count; }, ms);
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return candidates_;
}

std::shared_ptr<rtc::DataChannel> ScriptedPhone::waitChannel(const std::string& label, int ms) {
  std::shared_ptr<rtc::DataChannel> found;
  waiter_.waitFor(
      [&] {
        // The loop runs to the end, so of two channels with the same label the later one is
        // returned. The result is null on time-out.
        for (auto& channel : channels_)
          if (channel->label() == label) found = channel;
        return found != nullptr;
      },
      ms);
  return found;
}

bool ScriptedPhone::waitTracks(size_t count, int ms) {
  return waiter_.waitFor([&] { return tracks_.size() >= count; }, ms);
}

bool ScriptedPhone::waitConnected(int ms) {
  return waiter_.waitFor([&] { return connected_; }, ms);
}

}  // namespace corvane::test
