#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "rtc/PeerConnectionFactory.h"
#include "rtc/PeerConnectionObserver.h"

namespace rtc::fuzz {

// Gives one description to a fresh connection, as its remote offer or as the
// remote answer to its own offer, and waits for every step to report.
class RemoteDescriptionTrial {
 public:
  struct Outcome {
    bool reported = true;  // false: a step never called back within the bound
    RtcError remote;       // what setting the remote description said
    RtcError followUp;     // answering the offer, when the remote one was taken
  };

  explicit RemoteDescriptionTrial(PeerConnectionFactory& factory,
                                  std::chrono::milliseconds bound = std::chrono::seconds(20));

  // Real descriptions to start from: our offer, and the answer a second
  // connection of ours gives to it; empty when a step fails.
  std::optional<SessionDescription> ourOffer();
  std::optional<SessionDescription> answerTo(const SessionDescription& offer);

  // set-remote(offer), then create-answer and set-local(answer).
  Outcome asOffer(const std::string& sdp);
  // A first offer (webrtcbin's, as ourOffer) answered, then this one as the re-offer, answered too.
  Outcome asReoffer(const std::string& sdp);
  // Our offer (audio and video to receive, a data channel) set locally, then set-remote(answer).
  Outcome asAnswer(const std::string& sdp);

 private:
  // A connection with our offer set locally (closed and null when a step fails).
  std::shared_ptr<PeerConnection> offerer(SessionDescription* offer);
  // Gives the offer to the connection and answers it; false when one step fails.
  Outcome answer(PeerConnection& pc, const std::string& offer);

  PeerConnectionFactory& factory_;
  PeerConnectionObserver observer_;  // hears nothing; outlives every connection made here
  std::chrono::milliseconds bound_;
  std::optional<SessionDescription> firstOffer_;  // for asReoffer, made once
};

}  // namespace rtc::fuzz
