#pragma once

#include "TestPeer.h"
#include "rtc/PeerConnectionFactory.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

// The phone's side of a scripted room: a peer connection of its own factory
// with the phone's data channel, that records its candidates, the channels the
// session opens and the tracks it receives.
class ScriptedPhone : public rtc::PeerConnectionObserver {
 public:
  explicit ScriptedPhone(rtc::PeerConnectionFactory& factory);
  ~ScriptedPhone() override;

  void onIceCandidate(const rtc::IceCandidate& candidate) override;
  void onDataChannel(std::shared_ptr<rtc::DataChannel> channel) override;
  void onTrack(std::shared_ptr<rtc::RtpTransceiver> transceiver) override;
  void onConnectionChange(rtc::PeerConnectionState state) override;

  // The phone's own offer (or answer to a remote offer), set as its local description.
  std::string createOffer();
  // The answer text may be changed (by munge) before the phone sets it.
  std::string answer(const std::string& remoteOfferSdp,
                     const std::function<std::string(std::string)>& munge = nullptr);
  bool applyAnswer(const std::string& sdp);
  void addCandidate(const rtc::IceCandidate& candidate);

  std::vector<rtc::IceCandidate> waitCandidates(size_t count, int ms = 10000);
  std::shared_ptr<rtc::DataChannel> waitChannel(const std::string& label, int ms = 10000);
  bool waitTracks(size_t count, int ms = 10000);
  bool waitConnected(int ms = 15000);

  std::shared_ptr<rtc::PeerConnection> pc;
  std::shared_ptr<rtc::DataChannel> phoneChannel;

 private:
  rtc::test::Waiter waiter_;
  std::vector<rtc::IceCandidate> candidates_;
  std::vector<std::shared_ptr<rtc::DataChannel>> channels_;
  std::vector<std::shared_ptr<rtc::RtpTransceiver>> tracks_;
  bool connected_ = false;
};

}  // namespace corvane::test
