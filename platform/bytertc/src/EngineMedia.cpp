#include "EngineMedia.h"

#include <utility>

namespace bytertc {

EngineMedia::EngineMedia(IRTCVideoEventHandler* handler, std::shared_ptr<rtc::TaskThread> events)
    : handler_(handler), events_(std::move(events)) {}

rtc::PeerConnectionFactory* EngineMedia::factory() {
  std::call_once(factoryOnce_, [this] {
    rtc::FactoryOptions options;
    options.name = "bytertc";
    factory_ = rtc::PeerConnectionFactory::create(std::move(options));
  });
  return factory_.get();
}

std::shared_ptr<RemoteVideoSlot> EngineMedia::slot(const std::string& roomId, const std::string& userId,
                                                   int streamIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = slots_[Key{roomId, userId, streamIndex}];
  if (!slot) slot = std::make_shared<RemoteVideoSlot>();
  return slot;
}

IVideoSink* EngineMedia::sinkOf(const std::string& roomId, const std::string& userId, int streamIndex) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = slots_.find(Key{roomId, userId, streamIndex});
  return found == slots_.end() ? nullptr : found->second->sink();
}

void EngineMedia::firstRemoteFrame(const std::string& roomId, const std::string& userId, int width, int height) {
  // The engine shuts this down, then stops the event thread (which waits for
  // a task that runs), so a task that finds the handler finds it alive.
  events_->post([self = shared_from_this(), roomId, userId, width, height] {
    IRTCVideoEventHandler* handler = self->handler_.load();
    if (!handler) return;
    RemoteStreamKey key;
    key.room_id = roomId.c_str();
    key.user_id = userId.c_str();
    key.stream_index = kStreamIndexMain;
    VideoFrameInfo info;
    info.width = width;
    info.height = height;
    handler->onFirstRemoteVideoFrameDecoded(key, info);
  });
}

void EngineMedia::shutdown() { handler_.store(nullptr); }

}  // namespace bytertc
