#include "RtcVideoEngine.h"

#include "JsonText.h"
#include "RtcRoom.h"

#include <json/json.h>

#include <memory>
#include <utility>

namespace bytertc {

namespace {

bool isJsonObject(const char* text) {
  Json::Value value;
  return parseJson(text, value) && value.isObject();
}

template <class Map, class Key>
void setOrErase(Map& map, const Key& key, IVideoSink* sink) {
  if (sink)
    map[key] = sink;
  else
    map.erase(key);
}

}  // namespace

RtcVideoEngine::RtcVideoEngine(std::string appId, IRTCVideoEventHandler* handler)
    : appId_(std::move(appId)),
      handler_(handler),
      events_(rtc::TaskThread::create("bytertc_events")),
      media_(std::make_shared<EngineMedia>(handler, events_)) {
  events_->start();
}

RtcVideoEngine::~RtcVideoEngine() {
  media_->shutdown();
  events_->stop();
}

IRTCRoom* RtcVideoEngine::createRTCRoom(const char* roomId) {
  if (!roomId || !*roomId) return nullptr;
  return new RtcRoom(roomId, events_, media_);
}

int RtcVideoEngine::setVideoEncoderConfig(const VideoEncoderConfig& config) {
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

int RtcVideoEngine::setPublicStreamVideoSink(const char* streamId, IVideoSink* sink, VideoSinkPixelFormat) {
  if (!streamId) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  setOrErase(publicSinks_, std::string(streamId), sink);
  return 0;
}

// Public streams come from the vendor's media servers, which this framework
// does not reach: playing is recorded and yields no frames.
int RtcVideoEngine::startPlayPublicStream(const char* streamId) {
  if (!streamId) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  playing_.insert(streamId);
  return 0;
}

int RtcVideoEngine::stopPlayPublicStream(const char* streamId) {
  if (!streamId) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  playing_.erase(streamId);
  return 0;
}

int RtcVideoEngine::startVideoCapture() { return setCapture(capturingVideo_, true); }
int RtcVideoEngine::stopVideoCapture() { return setCapture(capturingVideo_, false); }
int RtcVideoEngine::startAudioCapture() { return setCapture(capturingAudio_, true); }
int RtcVideoEngine::stopAudioCapture() { return setCapture(capturingAudio_, false); }

int RtcVideoEngine::setCapture(bool& flag, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  flag = on;
  return 0;
}

bool RtcVideoEngine::capturingVideo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capturingVideo_;
}

bool RtcVideoEngine::capturingAudio() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capturingAudio_;
}

IVideoSink* RtcVideoEngine::remoteSink(const std::string& roomId, const std::string& userId) const {
  return media_->sinkOf(roomId, userId, kStreamIndexMain);
}

IRTCVideo* createRTCVideoMulti(const char* appId, IRTCVideoEventHandler* handler, const char* parameters) {
  if (!appId || !*appId || !handler) return nullptr;
  if (parameters && !isJsonObject(parameters)) return nullptr;
  return new RtcVideoEngine(appId, handler);
}

void destroyRTCVideoMulti(IRTCVideo* engine) { delete static_cast<RtcVideoEngine*>(engine); }

}  // namespace bytertc
