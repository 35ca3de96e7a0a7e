#pragma once

#include "JsonLineProcess.h"
#include "TestPeer.h"

namespace rtc::test {

// Our side of a call with phone-media: trickles its candidates to the phone.
class PhonePeer : public TestPeer {
 public:
  PhonePeer(PeerConnectionFactory& factory, JsonLineProcess& phone, Configuration config = {})
      : TestPeer(factory, std::move(config)), phone_(phone) {}
  void onIceCandidate(const IceCandidate& candidate) override;
  // For JsonLineProcess::start: hands the phone's candidates to this peer.
  JsonLineProcess::EventHandler candidateHandler();

 private:
  JsonLineProcess& phone_;
};

// The phone offers, the peer answers, as the clients do; false when a step
// fails. The two descriptions are kept where asked.
bool answerPhoneOffer(JsonLineProcess& phone, TestPeer& peer, SessionDescription* offer = nullptr,
                      SessionDescription* answer = nullptr);

}  // namespace rtc::test
