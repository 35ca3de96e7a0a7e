#include "PhoneCall.h"

#include <future>

namespace rtc::test {
namespace {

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

PhoneMediaProcess::EventHandler PhonePeer::candidateHandler() {
  return [this](const Json::Value& event) {
    if (event.get("event", "").asString() != "candidate") return;
    IceCandidate candidate;
    candidate.mid = event.get("mid", "").asString();
    candidate.mlineIndex = event.get("mlineIndex", 0).asInt();
    candidate.candidate = event.get("candidate", "").asString();
    if (!candidate.candidate.empty()) pc->addIceCandidate(candidate, nullptr);
  };
}

bool answerPhoneOffer(PhoneMediaProcess& phone, TestPeer& peer) {
  Json::Value offerCommand;
  offerCommand["cmd"] = "offer";
  Json::Value offer;
  if (!phone.command(offerCommand) || !phone.waitEvent("sdp", &offer) || offer["type"].asString() != "offer")
    return false;
  bool applied = await([&](auto done) {
    peer.pc->setRemoteDescription({SdpType::kOffer, offer["sdp"].asString()},
                                  [done](const RtcError& e) { done->set_value(e.ok()); });
  });
  SessionDescription answer;
  applied = applied && await([&](auto done) {
    peer.pc->createAnswer([done, &answer](const RtcError& e, const SessionDescription& d) {
      answer = d;
      done->set_value(e.ok());
    });
  });
  applied = applied && await([&](auto done) {
    peer.pc->setLocalDescription(answer, [done](const RtcError& e) { done->set_value(e.ok()); });
  });
  if (!applied) return false;
  Json::Value remote;
  remote["cmd"] = "remote";
  remote["type"] = "answer";
  remote["sdp"] = answer.sdp;
  return phone.command(remote);
}

}  // namespace rtc::test
