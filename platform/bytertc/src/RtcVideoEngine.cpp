/*
 * Implements the video engine: it checks arguments, keeps encoder and capture settings, and hands
 * remote video, capture and rooms to a shared EngineMedia. Public streams are tracked here
 * instead, with one map for the slots that hold sinks and another for the streams being played,
 * both guarded by mutex_ along with the settings. Play results reach the application's handler as
 * tasks posted through the media object, not on the caller's stack. Rooms receive the same event
 * thread and media object as the engine.
 */
#include "RtcVideoEngine.h"

#include "JsonText.h"
#include "RtcRoom.h"

#include <json/json.h>

#include <memory>
#include <utility>

namespace bytertc {

namespace {

// Valid JSON of another kind is refused too: "{}" passes, "[1]" does not.
bool isJsonObject(const char* text) {
  Json::Value value;
  return parseJson(text, value) && value.isObject();
}

}  // namespace

RtcVideoEngine::RtcVideoEngine(std::string appId, IRTCVideoEventHandler* handler)
    : appId_(std::move(appId)),
      handler_(handler),
      events_(rtc::TaskThread::create("bytertc_events")),
      media_(std::make_shared<EngineMedia>(handler, events_)) {
  // events_ is declared before media_ in the class, and that order, not the initializer list's,
  // ensures it exists when media_ is built from it.
  events_->start();
}

RtcVideoEngine::~RtcVideoEngine() {
  // Streams are closed first, while the media object and event thread they report through are
  // still running.
  stopAllPublicStreams();
  media_->shutdown();
  events_->stop();
}

IRTCRoom* RtcVideoEngine::createRTCRoom(const char* roomId) {
  if (!roomId || !*roomId) return nullptr;
  return new RtcRoom(roomId, events_, media_);
}

int RtcVideoEngine::setVideoEncoderConfig(const VideoEncoderConfig& config) {
  // A rejected config leaves the previous one in place: 1280x720 at 0 fps returns -1 and stores
  // nothing.
  if (config.width <= 0 || config.height <= 0 || config.frame_rate <= 0) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  encoder_ = config;
  return 0;
}

int RtcVideoEngine::setVideoCaptureConfig(const VideoCaptureConfig& config) {
  if (config.width <= 0 || config.height <= 0 || config.frame_rate <= 0) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  capture_ = config;
  return 0;
}

int RtcVideoEngine::setRuntimeParameters(const char* json) { return json && isJsonObject(json) ? 0 : -1; }

int RtcVideoEngine::setRemoteVideoSink(const RemoteStreamKey& key, IVideoSink* sink, VideoSinkPixelFormat) {
  if (!key.room_id || !key.user_id) return -1;
  media_->slot(key.room_id, key.user_id, key.stream_index)->set(sink);
  return 0;
}

// Creates the slot on first request, so a sink may be set before or after playback starts and both
// calls meet in the same slot.
std::shared_ptr<RemoteVideoSlot> RtcVideoEngine::publicSlot(const std::string& streamId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = publicSlots_[streamId];
  if (!slot) slot = std::make_shared<RemoteVideoSlot>();
  return slot;
}

int RtcVideoEngine::setPublicStreamVideoSink(const char* streamId, IVideoSink* sink, VideoSinkPixelFormat) {
  if (!streamId) return -1;
  publicSlot(streamId)->set(sink);
  return 0;
}

void RtcVideoEngine::publicPlayResult(const std::string& streamId, PublicStreamErrorCode code) {
  // The task holds its own reference to the media object and a copy of the id, so it needs nothing
  // from the engine when it runs. The handler is looked up at that moment and may be null.
  media_->events().post([media = media_, streamId, code] {
    if (IRTCVideoEventHandler* handler = media->handler()) handler->onPlayPublicStreamResult(streamId.c_str(), code);
  });
}

// Public streams come from the publisher over the public-stream endpoint; the
// first decoded picture raises onFirstPublicStreamVideoFrameDecoded.
int RtcVideoEngine::startPlayPublicStream(const char* streamId) {
  if (!streamId || !*streamId) return -1;
  const std::string id = streamId;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated start succeeds without opening a second connection or raising another result.
    if (playing_.count(id)) return 0;
  }
  std::shared_ptr<PublicStream> stream;
  rtc::PeerConnectionFactory* factory = publicStreamEndpoint().empty() ? nullptr : media_->factory();
  if (factory) {
    auto firstFrame = [media = media_, id](int width, int height) { media->firstPublicFrame(id, width, height); };
    auto result = [this, id](PublicStreamErrorCode code) { publicPlayResult(id, code); };
    stream = PublicStream::play(id, *factory, publicSlot(id), std::move(result), std::move(firstFrame));
  }
  // Failure is reported through the event, while the call still returns 0. The null stream is
  // recorded below, so another start does nothing until a stop erases the entry.
  if (!stream) publicPlayResult(id, PublicStreamErrorCode::PullNoPushStream);
  std::lock_guard<std::mutex> lock(mutex_);
  playing_[id] = std::move(stream);
  return 0;
}

int RtcVideoEngine::stopPlayPublicStream(const char* streamId) {
  if (!streamId) return -1;
  std::shared_ptr<PublicStream> stream;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = playing_.find(streamId);
    if (found == playing_.end()) return 0;
    // Taken out under the lock but closed after it is released, so close() never runs with mutex_
    // held.
    stream = std::move(found->second);
    playing_.erase(found);
  }
  if (stream) stream->close();
  return 0;
}

void RtcVideoEngine::stopAllPublicStreams() {
  std::map<std::string, std::shared_ptr<PublicStream>> playing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playing.swap(playing_);
  }
  for (auto& entry : playing)
    if (entry.second) entry.second->close();
}

// The first flag selects video or audio, the second on or off.
int RtcVideoEngine::startVideoCapture() { return setCapture(true, true); }
int RtcVideoEngine::stopVideoCapture() { return setCapture(true, false); }
int RtcVideoEngine::startAudioCapture() { return setCapture(false, true); }
int RtcVideoEngine::stopAudioCapture() { return setCapture(false, false); }

int RtcVideoEngine::setCapture(bool video, bool on) {
  media_->setCapture(video, on);
  return 0;
}

IVideoSink* RtcVideoEngine::remoteSink(const std::string& roomId, const std::string& userId) const {
  return media_->sinkOf(roomId, userId, kStreamIndexMain);
}

IRTCVideo* createRTCVideoMulti(const char* appId, IRTCVideoEventHandler* handler, const char* parameters) {
  if (!appId || !*appId || !handler) return nullptr;
  // Null parameters are accepted; text that is given must be a JSON object.
  if (parameters && !isJsonObject(parameters)) return nullptr;
  return new RtcVideoEngine(appId, handler);
}

void destroyRTCVideoMulti(IRTCVideo* engine) { delete static_cast<RtcVideoEngine*>(engine); }

}  // namespace bytertc
