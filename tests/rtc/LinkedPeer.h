#pragma once

#include <string>

#include "LossyLink.h"
#include "TestPeer.h"

namespace rtc::test {

// A test peer whose candidates reach its partner through a link (side "a" or
// "b"), or straight when there is no link.
class LinkedPeer : public TestPeer {
 public:
  LinkedPeer(PeerConnectionFactory& factory, LossyLink* link, std::string side)
      : TestPeer(factory), link_(link), side_(std::move(side)) {}
  void onIceCandidate(const IceCandidate& candidate) override {
    if (!link_) return TestPeer::onIceCandidate(candidate);
    auto rewritten = link_->rewrite(side_, candidate);
    TestPeer* to = partner;
    if (rewritten && to && to->pc) to->pc->addIceCandidate(*rewritten, nullptr);
  }

 private:
  LossyLink* link_;
  const std::string side_;
};

// The offerer sends video, the answerer only receives; false when they did not connect.
bool connectVideoSenderToReceiver(LinkedPeer& sender, LinkedPeer& receiver);

}  // namespace rtc::test
