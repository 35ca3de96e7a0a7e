/*
 * Drives a PeerConnection through its asynchronous offer and answer steps as if they were blocking
 * calls. Each step hands the connection a callback that fulfils a promise, then waits up to bound_
 * for it, so a step that never calls back shows up as an empty optional instead of a hang. The
 * trials build on these steps, make fresh connections from the shared factory and observer, and
 * close them before returning. A result separates a step that stayed silent from one that reported
 * an error.
 */
#include "RemoteDescriptionTrial.h"

#include <future>
#include <memory>

#include "rtc/DataChannel.h"
#include "rtc/PeerConnection.h"
#include "rtc/RtpTransceiver.h"

namespace rtc::fuzz {
namespace {

// One asynchronous step's report, or nothing when it does not come in time.
template <class T>
struct Report {
  // Shared with the callback, which may still run after wait() has given up; its copy keeps the
  // promise alive for that late set_value.
  std::shared_ptr<std::promise<T>> promise = std::make_shared<std::promise<T>>();
  std::optional<T> wait(std::chrono::milliseconds bound) {
    // A promise gives out its future once, so wait() can be called only once per Report.
    auto future = promise->get_future();
    if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
};

std::optional<RtcError> setDescription(PeerConnection& pc, bool local, const SessionDescription& description,
                                       std::chrono::milliseconds bound) {
  Report<RtcError> report;
  auto done = [promise = report.promise](const RtcError& error) { promise->set_value(error); };
  if (local)
    pc.setLocalDescription(description, done);
  else
    pc.setRemoteDescription(description, done);
  return report.wait(bound);
}

using Made = std::pair<RtcError, SessionDescription>;

std::optional<Made> create(PeerConnection& pc, bool offer, std::chrono::milliseconds bound) {
  Report<Made> report;
  auto done = [promise = report.promise](const RtcError& error, const SessionDescription& made) {
    promise->set_value({error, made});
  };
  if (offer)
    pc.createOffer(done);
  else
    pc.createAnswer(done);
  return report.wait(bound);
}

}  // namespace

RemoteDescriptionTrial::RemoteDescriptionTrial(PeerConnectionFactory& factory, std::chrono::milliseconds bound)
    : factory_(factory), bound_(bound) {}

// Stops at the first step that is silent or fails, so reported speaks for the last step begun. A
// refused offer is still reported, with followUp left at its default. The bound applies to each
// step: with 20 seconds, a call can wait up to 60.
RemoteDescriptionTrial::Outcome RemoteDescriptionTrial::answer(PeerConnection& pc, const std::string& offer) {
  Outcome outcome;
  auto remote = setDescription(pc, false, {SdpType::kOffer, offer}, bound_);
  outcome.reported = remote.has_value();
  if (remote) outcome.remote = *remote;
  if (!remote || !remote->ok()) return outcome;
  auto answer = create(pc, false, bound_);
  outcome.reported = answer.has_value();
  if (answer) outcome.followUp = answer->first;
  if (!answer || !answer->first.ok()) return outcome;
  auto local = setDescription(pc, true, answer->second, bound_);
  outcome.reported = local.has_value();
  // Replaces the success that create-answer left in followUp.
  if (local) outcome.followUp = *local;
  return outcome;
}

RemoteDescriptionTrial::Outcome RemoteDescriptionTrial::asOffer(const std::string& sdp) {
  auto pc = factory_.createPeerConnection({}, &observer_);
  // Counts as reported, since no description was tried; the error goes in remote.
  if (!pc) return {true, RtcError::make(RtcError::Type::kInternal, "no connection"), {}};
  Outcome outcome = answer(*pc, sdp);
  pc->close();
  return outcome;
}

RemoteDescriptionTrial::Outcome RemoteDescriptionTrial::asReoffer(const std::string& sdp) {
  // Kept for later calls; a failed attempt leaves it empty, so the next call tries again.
  if (!firstOffer_) firstOffer_ = ourOffer();
  auto pc = firstOffer_ ? factory_.createPeerConnection({}, &observer_) : nullptr;
  if (!pc) return {true, RtcError::make(RtcError::Type::kInternal, "no first offer"), {}};
  Outcome first = answer(*pc, firstOffer_->sdp);
  // If the first round fails, its outcome is returned and sdp is never given to the connection.
  Outcome outcome = first.reported && first.remote.ok() && first.followUp.ok() ? answer(*pc, sdp) : first;
  pc->close();
  return outcome;
}

std::shared_ptr<PeerConnection> RemoteDescriptionTrial::offerer(SessionDescription* offer) {
  auto pc = factory_.createPeerConnection({}, &observer_);
  if (!pc) return nullptr;
  std::optional<Made> made;
  // The short-circuit leaves made empty as soon as one addition fails, which leads to the close
  // below.
  if (pc->addTransceiver(MediaKind::kAudio, {Direction::kRecvOnly, {}}) &&
      pc->addTransceiver(MediaKind::kVideo, {Direction::kRecvOnly, {}}) && pc->createDataChannel("fuzz", {}))
    made = create(*pc, true, bound_);
  std::optional<RtcError> local;
  if (made && made->first.ok()) local = setDescription(*pc, true, made->second, bound_);
  if (!local || !local->ok()) {
    pc->close();
    return nullptr;
  }
  *offer = made->second;
  return pc;
}

std::optional<SessionDescription> RemoteDescriptionTrial::ourOffer() {
  SessionDescription offer;
  auto pc = offerer(&offer);
  if (!pc) return std::nullopt;
  // Only the text is wanted here, so the connection that produced it can go.
  pc->close();
  return offer;
}

std::optional<SessionDescription> RemoteDescriptionTrial::answerTo(const SessionDescription& offer) {
  auto pc = factory_.createPeerConnection({}, &observer_);
  if (!pc) return std::nullopt;
  std::optional<SessionDescription> result;
  auto remote = setDescription(*pc, false, offer, bound_);
  // The answer is created but not set locally, as only its text is returned.
  auto answer = remote && remote->ok() ? create(*pc, false, bound_) : std::nullopt;
  if (answer && answer->first.ok()) result = answer->second;
  pc->close();
  return result;
}

RemoteDescriptionTrial::Outcome RemoteDescriptionTrial::asAnswer(const std::string& sdp) {
  SessionDescription offer;
  // The connection comes back with its offer already set locally, which a remote answer needs to
  // be applied.
  auto pc = offerer(&offer);
  if (!pc) return {true, RtcError::make(RtcError::Type::kInternal, "our offer was not made"), {}};
  Outcome outcome;
  auto remote = setDescription(*pc, false, {SdpType::kAnswer, sdp}, bound_);
  outcome.reported = remote.has_value();
  if (remote) outcome.remote = *remote;
  pc->close();
  return outcome;
}

}  // namespace rtc::fuzz
