/*
 * Holds the media state that an engine's rooms share and passes first-frame events to the
 * application's handler. Streams report a first frame on their own threads; the report becomes a
 * task on the event thread, which loads the handler there and drops the event once shutdown() has
 * cleared it. One mutex guards the slots, the capture switches and the publisher list.
 * setCapture() changes a switch under that mutex, then has each living publisher refresh itself.
 */
#include "EngineMedia.h"

#include <utility>

#include "LocalStream.h"

namespace bytertc {

EngineMedia::EngineMedia(IRTCVideoEventHandler* handler, std::shared_ptr<rtc::TaskThread> events)
    : handler_(handler), events_(std::move(events)) {}

rtc::PeerConnectionFactory* EngineMedia::factory() {
  // The attempt is made once: if create() returns null, later calls return null too, without
  // trying again.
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
  // The lookup inserts an empty pointer for a new key, filled on the next line, so callers naming
  // the same room, user and stream index share one slot. sinkOf() uses find() instead and adds
  // nothing.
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
    // The key borrows the strings captured by this task, so its pointers hold only until the
    // handler returns.
    key.room_id = roomId.c_str();
    key.user_id = userId.c_str();
    key.stream_index = kStreamIndexMain;
    VideoFrameInfo info;
    info.width = width;
    info.height = height;
    handler->onFirstRemoteVideoFrameDecoded(key, info);
  });
}

void EngineMedia::firstPublicFrame(const std::string& streamId, int width, int height) {
  events_->post([self = shared_from_this(), streamId, width, height] {
    IRTCVideoEventHandler* handler = self->handler_.load();
    if (!handler) return;
    VideoFrameInfo info;
    info.width = width;
    info.height = height;
    handler->onFirstPublicStreamVideoFrameDecoded(streamId.c_str(), info);
  });
}

void EngineMedia::shutdown() { handler_.store(nullptr); }

EngineMedia::Capture EngineMedia::capture() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capture_;
}

void EngineMedia::setCapture(bool video, bool on) {
  // Strong references keep the streams alive through their refresh. Should one turn out to be the
  // last, the stream also closes after the mutex is released.
  std::vector<std::shared_ptr<LocalStream>> streams;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    (video ? capture_.video : capture_.audio) = on;
    for (auto it = publishers_.begin(); it != publishers_.end();) {
      if (auto stream = it->lock()) {
        streams.push_back(std::move(stream));
        ++it;
      } else {
        it = publishers_.erase(it);
      }
    }
  }
  // Outside the lock: a refresh reads the capture again.
  for (auto& stream : streams) stream->refresh();
}

void EngineMedia::addPublisher(const std::shared_ptr<LocalStream>& stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Held weakly and not refreshed here: the stream reads the current capture at its next refresh,
  // and setCapture() drops the entry once the stream is gone.
  publishers_.push_back(stream);
}

}  // namespace bytertc
