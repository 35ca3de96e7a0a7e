/*
 * Joins a local peer connection to one call on the Chromium page through JSON commands and events
 * that carry the call's id. connect lets one side offer, then waits for the connection and the
 * data channel. The page's descriptions are fetched by waiting for an "sdp" event, while its
 * candidates arrive through the handler set in the constructor. Our own candidates are held under
 * mutex_ until sendDescription has posted our description.
 */
#include "ChromiumCall.h"

#include "rtc/RtpTransceiver.h"

namespace rtc::test {

namespace {
Json::Value commandFor(const char* name, int id) {
  Json::Value command;
  command["cmd"] = name;
  command["id"] = id;
  return command;
}
}  // namespace

ChromiumCall::ChromiumCall(PeerConnectionFactory& factory, ChromiumPeer& chromium, int id)
    : TestPeer(factory), chromium_(chromium), id_(id) {
  // The handler captures this, so it must be gone before the object is; the destructor removes it
  // first.
  chromium_.setCallHandler(id_, [this](const Json::Value& event) { pageEvent(event); });
}

ChromiumCall::~ChromiumCall() {
  // The page's events stop reaching us before our connection goes.
  chromium_.removeCallHandler(id_);
  chromium_.post(commandFor("close", id_));
  if (pc) pc->close();
}

void ChromiumCall::pageEvent(const Json::Value& event) {
  if (event["event"].asString() != "candidate" || !pc) return;
  IceCandidate candidate;
  candidate.mid = event["mid"].asString();
  // A missing index becomes -1, because asInt would turn null into 0 and point at the first
  // m-line.
  candidate.mlineIndex = event["mlineIndex"].isInt() ? event["mlineIndex"].asInt() : -1;
  candidate.candidate = event["candidate"].asString();
  if (rewriter_) {
    auto rewritten = rewriter_(candidate, true);
    if (!rewritten) return;
    candidate = *rewritten;
  }
  pc->addIceCandidate(candidate, nullptr);
}

void ChromiumCall::onIceCandidate(const IceCandidate& candidate) {
  TestPeer::onIceCandidate(candidate);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returning here skips the rewriter, so a held candidate is rewritten once, when
    // sendDescription passes it in again.
    if (!descriptionSent_) {
      heldCandidates_.push_back(candidate);
      return;
    }
  }
  std::optional<IceCandidate> sent = candidate;
  if (rewriter_) sent = rewriter_(candidate, false);
  if (!sent) return;
  Json::Value command = commandFor("candidate", id_);
  command["candidate"] = sent->candidate;
  command["mid"] = sent->mid;
  command["mlineIndex"] = sent->mlineIndex;
  chromium_.post(command);
}

bool ChromiumCall::sendDescription(const SessionDescription& description) {
  Json::Value command = commandFor("sdp", id_);
  command["type"] = description.type == SdpType::kOffer ? "offer" : "answer";
  command["sdp"] = descriptionRewriter_ ? descriptionRewriter_(description.sdp, false) : description.sdp;
  // Posted, not waited for: the page answers an offer only after it has it.
  bool sent = chromium_.post(command);
  std::vector<IceCandidate> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the replay, or onIceCandidate would hold the same candidates again. The replay
    // runs on a swapped-out list after the lock is released, because onIceCandidate locks mutex_
    // itself and std::mutex is not recursive.
    descriptionSent_ = true;
    held.swap(heldCandidates_);
  }
  for (const IceCandidate& candidate : held) onIceCandidate(candidate);
  return sent;
}

std::string ChromiumCall::pageDescription(const Json::Value& event) const {
  const std::string sdp = event["sdp"].asString();
  return descriptionRewriter_ ? descriptionRewriter_(sdp, true) : sdp;
}

bool ChromiumCall::connect(const ChromiumCallOptions& options, std::string* error) {
  if (!pc) {
    *error = "no peer connection";
    return false;
  }
  if (!(options.chromiumOffers ? negotiateAsAnswerer(options, error) : negotiateAsOfferer(options, error)))
    return false;
  if (!waitConnected(15000)) {
    *error = "not connected";
    return false;
  }
  // When we offer, negotiateAsOfferer has already made the channel; otherwise the page makes it
  // and it reaches us as a remote one.
  if (options.chromiumOffers) channel_ = waitRemoteChannel();
  if (!channel_ || !chromium_.waitEvent("channel-open", id_, nullptr)) {
    *error = "the channel did not open";
    return false;
  }
  return true;
}

bool ChromiumCall::negotiateAsAnswerer(const ChromiumCallOptions& options, std::string* error) {
  Json::Value open = commandFor("open", id_);
  open["role"] = "offer";
  open["codec"] = options.codec;
  open["rtx"] = options.rtx;
  open["width"] = options.width;
  open["height"] = options.height;
  Json::Value reply, offer;
  if (!chromium_.request(open, &reply, 15000) || !chromium_.waitEvent("sdp", id_, &offer)) {
    *error = "the page did not offer: " + reply["error"].asString();
    return false;
  }
  SessionDescription answer;
  // The page's offer must be in place before an answer can be created. The flag is true for our
  // own side in applyDescription, and for an offer in createDescription.
  if (!applyDescription(*pc, false, {SdpType::kOffer, pageDescription(offer)}) ||
      !createDescription(*pc, false, &answer) || !applyDescription(*pc, true, answer)) {
    *error = "our answer failed";
    return false;
  }
  return sendDescription(answer);
}

// Transceivers and channel are added before createDescription, since an offer describes only what
// the connection holds at that moment.
bool ChromiumCall::negotiateAsOfferer(const ChromiumCallOptions& options, std::string* error) {
  for (MediaKind kind : {MediaKind::kAudio, MediaKind::kVideo}) {
    TransceiverInit init;
    init.direction = Direction::kRecvOnly;
    if (kind == MediaKind::kVideo) init.codecs = options.receiveCodecs;
    if (!pc->addTransceiver(kind, init)) {
      *error = "no receive-only transceiver";
      return false;
    }
  }
  channel_ = pc->createDataChannel("chat", {});
  Json::Value open = commandFor("open", id_);
  open["role"] = "answer";
  open["width"] = options.width;
  open["height"] = options.height;
  Json::Value reply;
  SessionDescription offer;
  if (!channel_ || !chromium_.request(open, &reply, 15000) || !createDescription(*pc, true, &offer) ||
      !applyDescription(*pc, true, offer)) {
    *error = "our offer failed: " + reply["error"].asString();
    return false;
  }
  Json::Value answer;
  if (!sendDescription(offer) || !chromium_.waitEvent("sdp", id_, &answer)) {
    *error = "the page did not answer";
    return false;
  }
  if (!applyDescription(*pc, false, {SdpType::kAnswer, pageDescription(answer)})) {
    *error = "the page's answer was refused";
    return false;
  }
  return true;
}

// An empty result can mean a failed request as well as no matching objects. With no types given,
// the command has no "types" member at all.
std::vector<Json::Value> ChromiumCall::pageStats(const std::vector<std::string>& types) {
  Json::Value command = commandFor("stats", id_);
  for (const std::string& type : types) command["types"].append(type);
  Json::Value reply;
  std::vector<Json::Value> stats;
  if (!chromium_.request(command, &reply)) return stats;
  for (const Json::Value& s : reply["stats"]) stats.push_back(s);
  return stats;
}

std::shared_ptr<RtpTransceiver> ChromiumCall::receiver(MediaKind kind) {
  // A transceiver has no mid until it is negotiated, so those without one are passed over; the
  // first match wins.
  for (const auto& transceiver : pc->transceivers())
    if (transceiver->kind() == kind && transceiver->mid()) return transceiver;
  return nullptr;
}

}  // namespace rtc::test
