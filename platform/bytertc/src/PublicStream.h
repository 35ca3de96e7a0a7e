#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "RemoteStream.h"
#include "RemoteVideoSlot.h"
#include "RoomConnection.h"
#include "bytertc/RtcTypes.h"
#include "rtc/PeerConnectionFactory.h"

namespace bytertc {

// One public stream being played: a socket of its own to the public-stream
// endpoint, over which the stream's publisher offers and this side answers;
// the decoded video goes to the stream's slot.
class PublicStream {
 public:
  using Result = std::function<void(PublicStreamErrorCode code)>;
  using FirstFrame = RemoteStream::FirstFrame;

  // Null without an endpoint or when no connection could be made. Blocks on
  // the factory's thread.
  static std::shared_ptr<PublicStream> play(const std::string& streamId, rtc::PeerConnectionFactory& factory,
                                            std::shared_ptr<RemoteVideoSlot> slot, Result result,
                                            FirstFrame firstFrame);
  ~PublicStream();

  // Ends the stream: no frame or report follows. Blocks.
  void close();

 private:
  PublicStream(std::string streamId, Result result);
  // A frame of the endpoint, on the socket's thread.
  void received(const std::string& text);

  const std::string streamId_;
  const Result result_;
  std::mutex mutex_;
  std::shared_ptr<RoomConnection> connection_;
  std::shared_ptr<RemoteStream> stream_;
  bool closed_ = false;
};

// The endpoint public streams are played from: ORVO_BYTERTC_PUBLIC_URL, else
// the room endpoint's "/public" neighbour; empty when neither is configured.
std::string publicStreamEndpoint();

}  // namespace bytertc
