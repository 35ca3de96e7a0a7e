/*
 * Answers WebRTC offers with real peers in this process and puts them behind an HTTP transport, so
 * probe clients can run without a remote host. Execute records each call, gives any URL but a play
 * request the prepared list reply, and for a play request unpacks the offer, has the node answer
 * it and packs the answer into the reply. Peers are kept after answering so that they go on
 * streaming until CloseAll. The waiter guards the calls and the hold flag; the public members have
 * no lock and must be set before requests arrive.
 */
#include "ProbeNode.h"

#include <sstream>

#include <json/reader.h>
#include <json/value.h>

#include "utils/base64_utils.h"
#include "utils/string_util.h"

namespace velksdk::probe::test {

using namespace rtc;

ProbeNode::ProbeNode() : factory_(rtc::test::makeTestFactory("node")) {}

ProbeNode::~ProbeNode() { CloseAll(); }

// Peers are moved out under the lock and closed outside it, so a slow close does not block Answer
// or Peers. A second call finds nothing to close.
void ProbeNode::CloseAll() {
  std::vector<std::unique_ptr<rtc::test::TestPeer>> peers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    peers.swap(peers_);
  }
  for (auto& peer : peers) peer->pc->close();
}

size_t ProbeNode::Peers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return peers_.size();
}

std::string ProbeNode::Answer(const std::string& offer, std::string* error) {
  if (!factory_) {
    *error = "no node factory";
    return {};
  }
  auto peer = std::make_unique<rtc::test::TestPeer>(*factory_);
  // The single HTTP reply has to carry the candidates, so they go into the SDP instead of
  // following one by one.
  peer->trickle = false;
  RtpCodec h264{MediaKind::kVideo, "H264", 90000, -1, 0, {{"profile-level-id", "42e01f"}, {"packetization-mode", "1"}}};
  auto video = peer->pc->addTransceiver(MediaKind::kVideo, {Direction::kSendOnly, {h264}});
  SessionDescription answer;
  if (!video || !rtc::test::applyDescription(*peer->pc, false, {SdpType::kOffer, offer}) ||
      !rtc::test::createDescription(*peer->pc, false, &answer) ||
      !rtc::test::applyDescription(*peer->pc, true, answer) || !peer->waitGatheringComplete()) {
    *error = "node could not answer";
    return {};
  }
  VideoSourceConfig source;
  source.width = 320;
  source.height = 240;
  source.fps = 15;
  source.bitrateBps = 300000;
  if (!peer->pc->attachVideoSource(video, source).ok()) {
    *error = "node could not send";
    return {};
  }
  // Read again after gathering, because the answer created above predates the candidates.
  std::optional<SessionDescription> full = peer->pc->localDescription();
  // Locked just for the insertion, so several offers can be negotiated at the same time.
  std::lock_guard<std::mutex> lock(mutex_);
  peers_.push_back(std::move(peer));
  return full ? full->sdp : std::string();
}

HttpResp ProbeHostTransport::Reply(int status, const std::string& body, const std::string& error) {
  HttpResp reply;
  reply.status_code = status;
  reply.body = body;
  reply.error = error;
  return reply;
}

std::string ProbeHostTransport::PlayBody(const std::string& sdp) {
  Json::Value session(Json::objectValue);
  session["sdp"] = sdp;
  Json::Value body(Json::objectValue);
  body["Code"] = 0;
  body["ServerSession"] = Base64Utils::Base64Encode(StringUtil::ToJsonString(session));
  return StringUtil::ToJsonString(body);
}

HttpResp ProbeHostTransport::Execute(const std::string& url, const std::string& body, bool,
                                     const std::map<std::string, std::string>& headers, int timeoutMs,
                                     HttpRequestHandle*) {
  // "/probe/play" has 11 characters; the length test comes first so that the subtraction cannot
  // wrap around.
  const bool play = url.size() > 11 && url.compare(url.size() - 11, 11, "/probe/play") == 0;
  // Recorded before the hold, so WaitCalls can see a request that is still held.
  waiter_.update([&] { calls_.push_back({url, body, headers, timeoutMs}); });
  if (!play) return listReply;
  // The result is ignored: after 30 seconds a held request goes on anyway.
  waiter_.waitFor([&] { return !held_; }, 30000);
  if (playReply) return playReply(body);
  Json::Value request;
  std::string errors;
  Json::CharReaderBuilder builder;
  std::istringstream in(body);
  if (!node || !Json::parseFromStream(builder, in, &request, &errors)) return Reply(400);
  Json::Value session;
  std::istringstream sessionText(Base64Utils::Base64Decode(request["ClientSession"].asString()));
  if (!Json::parseFromStream(builder, sessionText, &session, &errors)) return Reply(400);
  std::string problem;
  const std::string answer = node->Answer(session["sdp"].asString(), &problem);
  if (answer.empty()) return Reply(500, problem);
  return Reply(200, PlayBody(answer));
}

std::function<std::shared_ptr<HttpRequestClient>()> ProbeHostTransport::Clients() {
  std::shared_ptr<ProbeHostTransport> self = shared_from_this();
  // The function owns the transport through self, so clients can still be made after the test
  // drops its own pointer.
  return [self] { return CreateHttpClient(self, nullptr, nullptr); };
}

std::vector<ProbeHostTransport::Call> ProbeHostTransport::Calls() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return calls_;
}

void ProbeHostTransport::Hold() {
  waiter_.update([&] { held_ = true; });
}

void ProbeHostTransport::Release() {
  waiter_.update([&] { held_ = false; });
}

bool ProbeHostTransport::WaitCalls(size_t count, int ms) {
  return waiter_.waitFor([&] { return calls_.size() >= count; }, ms);
}

}  // namespace velksdk::probe::test
