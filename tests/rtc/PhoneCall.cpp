/*
 * Connects a local peer to a phone process that speaks JSON commands and events. The phone makes
 * the offer, answerPhoneOffer applies it and sends the answer back, and candidates pass both ways
 * beside that exchange: onIceCandidate sends ours out and candidateHandler feeds in the phone's.
 */
#include "PhoneCall.h"

#include <future>

namespace rtc::test {
namespace {

// Turns a callback-style call into a blocking one: the step's callback sets the promise, and no
// answer within 10 s counts as failure. The promise is shared, so a late callback still finds it.
template <class Step>
bool await(Step step) {
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  step(done);
  return result.wait_for(std::chrono::seconds(10)) == std::future_status::ready && result.get();
}

}  // namespace

void PhonePeer::onIceCandidate(const IceCandidate& candidate) {
  TestPeer::onIceCandidate(candidate);
  Json::Value command;
  command["cmd"] = "candidate";
  command["mlineIndex"] = candidate.mlineIndex;
  command["candidate"] = candidate.candidate;
  phone_.command(command);
}

// The handler captures this, so the peer must outlive its use. Other events and empty candidates
// are ignored.
JsonLineProcess::EventHandler PhonePeer::candidateHandler() {
  return [this](const Json::Value& event) {
    if (event.get("event", "").asString() != "candidate") return;
    IceCandidate candidate;
    candidate.mid = event.get("mid", "").asString();
    candidate.mlineIndex = event.get("mlineIndex", 0).asInt();
    candidate.candidate = event.get("candidate", "").asString();
    if (!candidate.candidate.empty()) pc->addIceCandidate(candidate, nullptr);
  };
}

bool answerPhoneOffer(JsonLineProcess& phone, TestPeer& peer, SessionDescription* offer,
                      SessionDescription* answer) {
  Json::Value offerCommand;
  offerCommand["cmd"] = "offer";
  Json::Value offerEvent;
  if (!phone.command(offerCommand) || !phone.waitEvent("sdp", &offerEvent) ||
      offerEvent["type"].asString() != "offer")
    return false;
  const SessionDescription remoteOffer{SdpType::kOffer, offerEvent["sdp"].asString()};
  if (offer) *offer = remoteOffer;
  bool applied = await([&](auto done) {
    peer.pc->setRemoteDescription(remoteOffer, [done](const RtcError& e) { done->set_value(e.ok()); });
  });
  SessionDescription localAnswer;
  // Each step runs only if the one before it succeeded.
  applied = applied && await([&](auto done) {
    peer.pc->createAnswer([done, &localAnswer](const RtcError& e, const SessionDescription& d) {
      // Stored before the promise is set, because the waiting thread reads it right after.
      localAnswer = d;
      done->set_value(e.ok());
    });
  });
  applied = applied && await([&](auto done) {
    peer.pc->setLocalDescription(localAnswer, [done](const RtcError& e) { done->set_value(e.ok()); });
  });
  if (!applied) return false;
  if (answer) *answer = localAnswer;
  Json::Value remote;
  remote["cmd"] = "remote";
  remote["type"] = "answer";
  remote["sdp"] = localAnswer.sdp;
  return phone.command(remote);
}

}  // namespace rtc::test
