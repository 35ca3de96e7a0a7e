/*
 * Sets up a one-way video call between two peers and reports whether both ends connected, each
 * given 20 s.
 */
#include "LinkedPeer.h"

namespace rtc::test {

bool connectVideoSenderToReceiver(LinkedPeer& sender, LinkedPeer& receiver) {
  auto video = sender.pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {}});
  return video && sender.pc->attachVideoSource(video, {}).ok() && TestPeer::negotiate(sender, receiver) &&
         sender.waitConnected(20000) && receiver.waitConnected(20000);
}

}  // namespace rtc::test
