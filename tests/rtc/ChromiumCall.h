#pragma once

#include <json/value.h>

#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChromiumPeer.h"
#include "TestPeer.h"

namespace rtc::test {

struct ChromiumCallOptions {
  // Chromium offers what it captures (the codec given, or all it has) and a
  // data channel; otherwise we offer receive-only audio and video and the channel.
  bool chromiumOffers = true;
  std::string codec;  // "H264", "VP8"; empty: every codec
  bool rtx = true;    // when Chromium offers one codec: whether its offer carries rtx
  int width = 640;
  int height = 480;
  // Our receive-only video m-line's codecs when we offer; empty: the layer's defaults.
  std::vector<RtpCodec> receiveCodecs;
};

// One call between our layer and a call of the Chromium page: Chromium sends
// its fake camera and microphone, both sides talk on the channel "chat".
// Candidates trickle both ways; ours wait until the page has our description.
class ChromiumCall : public TestPeer {
 public:
  ChromiumCall(PeerConnectionFactory& factory, ChromiumPeer& chromium, int id);
  ~ChromiumCall() override;

  // Negotiates and waits for the connection and our end of the channel.
  bool connect(const ChromiumCallOptions& options, std::string* error);
  void onIceCandidate(const IceCandidate& candidate) override;
  // Every candidate passes here before the other side gets it (fromPage: the
  // page's); an empty result drops it. Set before connect.
  using CandidateRewriter = std::function<std::optional<IceCandidate>(const IceCandidate&, bool fromPage)>;
  void setCandidateRewriter(CandidateRewriter rewriter) { rewriter_ = std::move(rewriter); }
  // The same for the candidates a description carries.
  using DescriptionRewriter = std::function<std::string(const std::string& sdp, bool fromPage)>;
  void setDescriptionRewriter(DescriptionRewriter rewriter) { descriptionRewriter_ = std::move(rewriter); }

  int id() const { return id_; }
  ChromiumPeer& chromium() { return chromium_; }
  std::shared_ptr<DataChannel> channel() const { return channel_; }
  // The page's statistics objects of these types ("outbound-rtp", "candidate-pair", ...).
  std::vector<Json::Value> pageStats(const std::vector<std::string>& types);
  // The transceiver of our side that receives this kind.
  std::shared_ptr<RtpTransceiver> receiver(MediaKind kind);

 private:
  bool negotiateAsAnswerer(const ChromiumCallOptions& options, std::string* error);
  bool negotiateAsOfferer(const ChromiumCallOptions& options, std::string* error);
  bool sendDescription(const SessionDescription& description);
  std::string pageDescription(const Json::Value& event) const;
  void pageEvent(const Json::Value& event);

  ChromiumPeer& chromium_;
  const int id_;
  std::mutex mutex_;
  bool descriptionSent_ = false;
  std::vector<IceCandidate> heldCandidates_;
  std::shared_ptr<DataChannel> channel_;
  CandidateRewriter rewriter_;
  DescriptionRewriter descriptionRewriter_;
};

}  // namespace rtc::test
