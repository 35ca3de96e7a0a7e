#pragma once

#include "PhoneMediaProcess.h"
#include "TestPeer.h"

namespace rtc::test {

// Our side of a call with phone-media: trickles its candidates to the phone.
class PhonePeer : public TestPeer {
 public:
  PhonePeer(PeerConnectionFactory& factory, PhoneMediaProcess& phone) : TestPeer(factory), phone_(phone) {}
  void onIceCandidate(const IceCandidate& candidate) override;
  // For PhoneMediaProcess::start: hands the phone's candidates to this peer.
  PhoneMediaProcess::EventHandler candidateHandler();

 private:
  PhoneMediaProcess& phone_;
};

// The phone offers, the peer answers, as the clients do; false when a step fails.
bool answerPhoneOffer(PhoneMediaProcess& phone, TestPeer& peer);

}  // namespace rtc::test
