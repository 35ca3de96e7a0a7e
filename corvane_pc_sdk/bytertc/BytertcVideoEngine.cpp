/*
 * Keeps one framework engine on its own task thread and routes work to it. Calls that need no
 * answer copy their arguments and post a task; calls that return a value, or that must finish
 * before the caller frees something, block until the thread has run them. Maps, capture flags and
 * the framework pointer carry no lock, because they are used on that thread or after it has
 * stopped. Framework events that concern a room or observer take the same path: copy, post, then
 * look up the target by id. destroy() takes the framework engine down first; the destructor then
 * ends the thread.
 */
#include "bytertc/BytertcVideoEngine.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "core/engine/Log.h"
#include "corvane/Diagnostics.h"

namespace corvane {

namespace {

// A negative index stays recognisable in the record: -1 is stored as 18446744073709551615.
uint64_t number(int value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// The id and name of a device record, each read up to its field's end.
bool readDevice(bytertc::IDeviceCollection* list, int index, std::string& name, std::string& id) {
  // Zero-filled so that a field the framework leaves untouched reads as an empty string.
  char nameField[bytertc::kMaxDeviceIdLength] = {};
  char idField[bytertc::kMaxDeviceIdLength] = {};
  if (list->getDevice(index, nameField, idField) != 0) return false;
  // strnlen stops at the array's end, so a name that fills the whole field without a terminator is
  // not read past it.
  name.assign(nameField, strnlen(nameField, sizeof nameField));
  id.assign(idField, strnlen(idField, sizeof idField));
  return true;
}

// Takes over the list and releases it, so the count has to be read first; a null list counts as no
// devices.
int countOf(bytertc::IDeviceCollection* list) {
  if (!list) return 0;
  const int count = list->getCount();
  list->release();
  return count;
}

// Takes over the list and releases it whether or not the read works. The caller's strings are
// written only on success, so a false result leaves them as they were.
bool infoOf(bytertc::IDeviceCollection* list, int index, std::string& name, std::string& id) {
  if (!list) return false;
  std::string readName, readId;
  // The range test comes first and short-circuits, so the framework is not asked for an index
  // outside the list.
  const bool read = index >= 0 && index < list->getCount() && readDevice(list, index, readName, readId);
  list->release();
  if (!read) return false;
  debug("device_id {} device_name {}", readId, readName);
  name = readName;
  id = readId;
  return true;
}

// The id of the device at index (its record read and logged), or none for an
// index outside the list; count gets the list's length. The list is released.
std::optional<std::string> pickDevice(bytertc::IDeviceCollection* list, int index, int& count) {
  count = list ? list->getCount() : 0;
  if (index < 0 || index >= count) {
    if (list) list->release();
    return std::nullopt;
  }
  std::string name, id;
  readDevice(list, index, name, id);
  debug("device_id {} device_name {}", id, name);
  list->release();
  return id;
}

// The key borrows the character data of both strings, so they must outlive every use of it;
// passing a temporary here and keeping the key would leave dangling pointers.
bytertc::RemoteStreamKey mainStreamOf(const std::string& roomId, const std::string& userId) {
  bytertc::RemoteStreamKey key;
  key.room_id = roomId.c_str();
  key.user_id = userId.c_str();
  key.stream_index = bytertc::kStreamIndexMain;
  return key;
}

}  // namespace

// Returns before the framework engine exists, as its creation is queued on the new thread. The
// post() helper cannot be used for that: weak_from_this() is still empty inside a constructor, so
// the task would be dropped.
BytertcVideoEngine::BytertcVideoEngine(std::string appId, int index, int capacity, std::string runtimeParameters)
    : index_(index),
      capacity_(capacity),
      appId_(std::move(appId)),
      runtimeParameters_(std::move(runtimeParameters)),
      thread_(rtc::TaskThread::create("rtc_video_thread")) {
  diagnostics::resourceAcquired(diagnostics::RtcResource::ByteEngineObject, this);
  thread_->start();
  debug("BytertcVideoEngine::BytertcVideoEngine {} appid {}", index_, appId_);
  // No shared owner exists yet: the thread is stopped before the wrapper goes.
  thread_->post([this] { createFrameworkEngine(); });
}

BytertcVideoEngine::~BytertcVideoEngine() {
  // The thread stops before the maps are cleared, so no task can be using them meanwhile. The
  // framework engine is given back in teardown(), not here, so destroy() has to come earlier.
  thread_->stop();
  rooms_.clear();
  frameSinks_.clear();
  diagnostics::resourceReleased(diagnostics::RtcResource::ByteEngineObject, this, index_);
}

// Queues a task without prolonging the engine's life: it holds a weak pointer, locks it just while
// the task runs, and drops the task when the engine has gone. Arguments must be captured by value,
// since the caller does not wait.
template <class F>
void BytertcVideoEngine::post(F&& task) {
  std::weak_ptr<BytertcVideoEngine> weak = weak_from_this();
  thread_->post([weak, task = std::forward<F>(task)]() mutable {
    if (auto self = weak.lock()) task(*self);
  });
}

void BytertcVideoEngine::createFrameworkEngine() {
  diagnostics::record("byte_engine_create_begin", this, index_, 0);
  // The engine registers itself as the event handler, and empty parameters are passed as null
  // rather than as an empty string.
  framework_ = bytertc::createRTCVideoMulti(appId_.c_str(), this,
                                            runtimeParameters_.empty() ? nullptr : runtimeParameters_.c_str());
  diagnostics::record("byte_engine_create_end", this, index_, framework_ ? 1 : 0);
  // On failure framework_ stays null. The wrapper remains usable, and methods that need the
  // framework test the pointer before calling it.
  if (!framework_) {
    error("BytertcVideoEngine::BytertcVideoEngine createRTCVideoMulti failed, id={} appid={}", index_, appId_);
    return;
  }
  diagnostics::resourceAcquired(diagnostics::RtcResource::ByteEngine, framework_);
  framework_->setVideoEncoderConfig({1080, 1920, 30, -1, 0, 1});
  framework_->setVideoCaptureConfig({1, 1080, 1920, 30});
}

bool BytertcVideoEngine::isFull() {
  // With the default capacity of 20, 19 ids leave room and 20 make it full. add() does not enforce
  // the limit itself, and another caller may add an id between this answer and its use.
  return thread_->blockingCall([this] { return int(streamIds_.size()) >= capacity_; }).value_or(false);
}

bool BytertcVideoEngine::isEmpty() {
  // When the call yields no value the engine counts as empty, while isFull() and isExist() fall
  // back to false.
  return thread_->blockingCall([this] { return streamIds_.empty(); }).value_or(true);
}

bool BytertcVideoEngine::isExist(const std::string& id) {
  return thread_->blockingCall([this, &id] { return streamIds_.count(id) > 0; }).value_or(false);
}

void BytertcVideoEngine::add(const std::string& id) {
  // A set holds the ids, so adding the same one twice takes up one place and a single remove()
  // frees it.
  post([id](BytertcVideoEngine& self) { self.streamIds_.insert(id); });
}

void BytertcVideoEngine::remove(const std::string& id) {
  post([id](BytertcVideoEngine& self) { self.streamIds_.erase(id); });
}

std::shared_ptr<BytertcRoomEngine> BytertcVideoEngine::createRoomEngine(const std::string& userId,
                                                                        const std::string& roomId,
                                                                        const std::string& token) {
  // Needs an engine already owned by a shared_ptr, otherwise shared_from_this() throws.
  auto self = shared_from_this();
  return thread_
      ->blockingCall([&] {
        const auto begin = std::chrono::steady_clock::now();
        auto room = std::make_shared<BytertcRoomEngine>(self, userId, roomId, token);
        // The map and the caller share ownership of the room, while the room holds the engine
        // weakly, so no cycle forms. A second room with the same id replaces the first in the map,
        // and the earlier one then lives only as long as its other owners.
        rooms_[roomId] = room;
        debug("BytertcVideoEngine::createRoomEngine {} {}", roomId,
              std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count());
        return room;
      })
      .value_or(nullptr);
}

void BytertcVideoEngine::removeRoomEngine(const std::string& roomId) {
  // Drops the map's reference without leaving the room; a caller that still holds the room keeps
  // it alive, but creation events no longer reach it.
  post([roomId](BytertcVideoEngine& self) { self.rooms_.erase(roomId); });
}

void BytertcVideoEngine::setVideoEngineObserver(const std::string& key, VideoEngineObserver* observer) {
  // Observers are raw pointers, so this waits: once a null observer has been processed, events
  // still queued find no entry and the caller may destroy the object. Public stream events look up
  // by stream id, remote video events by user id.
  thread_->blockingCall([this, &key, observer] {
    if (observer)
      observers_[key] = observer;
    else
      observers_.erase(key);
  });
}

void BytertcVideoEngine::setRuntimeParameters(const std::string& json) {
  post([json](BytertcVideoEngine& self) {
    if (self.framework_) self.framework_->setRuntimeParameters(json.c_str());
  });
}

std::shared_ptr<VideoSinkBytertc> BytertcVideoEngine::sinkFor(const std::string& id) {
  // The subscript inserts a null entry for a new id, which is filled at once. Entries stay until
  // teardown(), so the raw pointers handed to the framework keep pointing at live sinks.
  auto& sink = frameSinks_[id];
  if (!sink) sink = std::make_shared<VideoSinkBytertc>();
  return sink;
}

void BytertcVideoEngine::setRemoteVideoSink(const std::string& userId, const std::string& roomId,
                                            VideoRenderSink* sink) {
  // Attaching can be posted, but detaching waits, so that the caller may destroy its render sink
  // as soon as the call returns.
  if (sink) {
    post([userId, roomId, sink](BytertcVideoEngine& self) {
      // The frame sink is keyed by room, not by user, so a room has one however many users are
      // attached in turn. Its render target is set before the framework gets it, so the first
      // frame already has somewhere to go.
      auto frameSink = self.sinkFor(roomId);
      frameSink->setVideoRenderSink(sink);
      if (self.framework_)
        self.framework_->setRemoteVideoSink(mainStreamOf(roomId, userId), frameSink.get(),
                                            bytertc::VideoSinkPixelFormat::I420);
    });
    return;
  }
  thread_->blockingCall([this, &userId, &roomId] {
    auto found = frameSinks_.find(roomId);
    if (found == frameSinks_.end()) return;
    // The frame sink itself stays in the map and is reused by the next attach to this room.
    found->second->setVideoRenderSink(nullptr);
    if (framework_)
      framework_->setRemoteVideoSink(mainStreamOf(roomId, userId), nullptr, bytertc::VideoSinkPixelFormat::I420);
  });
}

void BytertcVideoEngine::setPublicVideoSink(const std::string& streamId, VideoRenderSink* sink) {
  if (sink) {
    post([streamId, sink](BytertcVideoEngine& self) {
      // Must be read before sinkFor(), which creates the entry and would make every stream look
      // known.
      const bool known = self.frameSinks_.count(streamId) > 0;
      auto frameSink = self.sinkFor(streamId);
      frameSink->setVideoRenderSink(sink);
      // The engine owns the frame sink and the sink owns this callback, so a strong pointer here
      // would form a cycle and keep the engine alive.
      std::weak_ptr<BytertcVideoEngine> weak = self.weak_from_this();
      frameSink->setFirstFrameOnceCallback([weak, streamId] {
        if (auto engine = weak.lock()) {
          // Hops to the engine thread, where observers_ may be read. The lookup happens when the
          // task runs, so an observer removed in the meantime is not called.
          engine->post([streamId](BytertcVideoEngine& owner) {
            auto observer = owner.observers_.find(streamId);
            if (observer != owner.observers_.end()) observer->second->onFirstPublicStreamFrameReceived(streamId);
          });
        }
      });
      // The framework is given the sink once per stream; later calls only swap the render target
      // behind it. This fits the detach path below, which leaves the framework's registration in
      // place.
      if (!known && self.framework_)
        self.framework_->setPublicStreamVideoSink(streamId.c_str(), frameSink.get(),
                                                  bytertc::VideoSinkPixelFormat::I420);
    });
    return;
  }
  thread_->blockingCall([this, &streamId] {
    auto found = frameSinks_.find(streamId);
    if (found == frameSinks_.end()) return;
    // The callback goes before the render sink, and both are cleared while the caller waits.
    found->second->setFirstFrameOnceCallback({});
    found->second->setVideoRenderSink(nullptr);
  });
}

void BytertcVideoEngine::subscribePublic(const std::string& streamId) {
  post([streamId](BytertcVideoEngine& self) {
    if (self.framework_) self.framework_->startPlayPublicStream(streamId.c_str());
  });
}

void BytertcVideoEngine::unsubscribePublic(const std::string& streamId) {
  post([streamId](BytertcVideoEngine& self) {
    if (self.framework_) self.framework_->stopPlayPublicStream(streamId.c_str());
  });
}

void BytertcVideoEngine::resetPublicFirstFrameGate(const std::string& streamId) {
  post([streamId](BytertcVideoEngine& self) {
    // Uses find() rather than sinkFor(), so a stream without a sink is left alone and gets no
    // empty one.
    auto found = self.frameSinks_.find(streamId);
    if (found != self.frameSinks_.end()) found->second->resetFirstFrame();
  });
}

// ---- cameras and microphones ----

bytertc::IDeviceCollection* BytertcVideoEngine::cameraList() {
  // Enumerates afresh on each call, and the caller must release the list. An index is therefore a
  // position in the current list and may mean another device once one is plugged in or removed.
  auto* manager = framework_ ? framework_->getVideoDeviceManager() : nullptr;
  return manager ? manager->enumerateVideoCaptureDevices() : nullptr;
}

bytertc::IDeviceCollection* BytertcVideoEngine::microphoneList() {
  auto* manager = framework_ ? framework_->getAudioDeviceManager() : nullptr;
  return manager ? manager->enumerateAudioCaptureDevices() : nullptr;
}

void BytertcVideoEngine::startVideoCapture(int cameraIndex) {
  // Does the weak lock by hand instead of using post(), so that a start whose engine has gone is
  // recorded, not silently dropped. The last value of the skip record tells the cases apart: 0 for
  // a vanished engine, 1 for a camera already started.
  std::weak_ptr<BytertcVideoEngine> weak = weak_from_this();
  thread_->post([weak, cameraIndex] {
    if (auto self = weak.lock())
      self->startCamera(cameraIndex);
    else
      diagnostics::record("byte_camera_start_skip", nullptr, number(cameraIndex), 0);
  });
}

void BytertcVideoEngine::startCamera(int cameraIndex) {
  const uint64_t camera = number(cameraIndex);
  // A second start is ignored even for another camera; switching needs stopVideoCapture() first.
  if (cameraStarted_) {
    diagnostics::record("byte_camera_start_skip", this, camera, 1);
    return;
  }
  cameraStarted_ = true;
  diagnostics::record("byte_camera_start_exec", this, camera, number(index_));
  if (!framework_) {
    diagnostics::record("byte_camera_no_engine", this, camera, number(index_));
    return;
  }
  int count = 0;
  const auto id = pickDevice(cameraList(), cameraIndex, count);
  if (!id) {
    // With two cameras, indexes -1 and 2 both end here. Taking the flag back lets a later start
    // with a valid index go through.
    diagnostics::record("byte_camera_bad_index", this, camera, number(count));
    cameraStarted_ = false;
    return;
  }
  // The manager needs no null test: an id can only have come from a list, and a list only from a
  // manager. The device is chosen before capture starts.
  framework_->getVideoDeviceManager()->setVideoCaptureDevice(id->c_str());
  diagnostics::record("byte_camera_start_begin", this, camera, number(index_));
  framework_->startVideoCapture();
  diagnostics::record("byte_camera_start_return", this, camera, number(index_));
}

void BytertcVideoEngine::stopVideoCapture() {
  std::weak_ptr<BytertcVideoEngine> weak = weak_from_this();
  thread_->post([weak] {
    if (auto self = weak.lock())
      self->stopCamera();
    else
      diagnostics::record("byte_camera_stop_skip", nullptr, 0, 0);
  });
}

void BytertcVideoEngine::stopCamera() {
  if (!cameraStarted_) {
    diagnostics::record("byte_camera_stop_skip", this, 0, 1);
    return;
  }
  // Cleared before the framework test, so a stop after teardown() still resets the state.
  cameraStarted_ = false;
  if (!framework_) return;
  diagnostics::record("byte_camera_stop_begin", this, number(index_), 0);
  framework_->stopVideoCapture();
  diagnostics::record("byte_camera_stop_return", this, number(index_), 0);
}

int BytertcVideoEngine::getCameraCount() {
  return thread_->blockingCall([this] { return countOf(cameraList()); }).value_or(0);
}

bool BytertcVideoEngine::getCameraInfo(int index, std::string& name, std::string& id) {
  // The references are usable across threads because the caller waits; name and id change only
  // when the result is true.
  return thread_->blockingCall([&] { return infoOf(cameraList(), index, name, id); }).value_or(false);
}

int BytertcVideoEngine::getMicrophoneCount() {
  return thread_->blockingCall([this] { return countOf(microphoneList()); }).value_or(0);
}

bool BytertcVideoEngine::getMicrophoneInfo(int index, std::string& name, std::string& id) {
  return thread_->blockingCall([&] { return infoOf(microphoneList(), index, name, id); }).value_or(false);
}

void BytertcVideoEngine::startAudioCapture(int microphoneIndex) {
  post([microphoneIndex](BytertcVideoEngine& self) { self.startMicrophone(microphoneIndex); });
}

void BytertcVideoEngine::startMicrophone(int microphoneIndex) {
  if (microphoneStarted_) return;
  microphoneStarted_ = true;
  if (!framework_) return;
  int count = 0;
  const auto id = pickDevice(microphoneList(), microphoneIndex, count);
  if (!id) {
    // As with the camera, an index outside the list clears the flag so that another attempt is
    // possible.
    microphoneStarted_ = false;
    return;
  }
  framework_->getAudioDeviceManager()->setAudioCaptureDevice(id->c_str());
  framework_->startAudioCapture();
}

void BytertcVideoEngine::startAudioCaptureByDeviceId(const std::string& id) {
  post([id](BytertcVideoEngine& self) { self.startMicrophoneById(id); });
}

// Unlike startMicrophone(), this also works during capture: it changes the device and leaves the
// running capture going. An empty id means following the system's device.
void BytertcVideoEngine::startMicrophoneById(const std::string& wanted) {
  auto* manager = framework_ ? framework_->getAudioDeviceManager() : nullptr;
  if (!manager) return;
  if (!wanted.empty()) {
    bytertc::IDeviceCollection* list = manager->enumerateAudioCaptureDevices();
    if (!list) return;
    std::string chosen;
    const int count = list->getCount();
    // The first device matching by id or by name wins. For "B", a device named "B" with id "1"
    // listed ahead of one whose id is "B" gives "1".
    for (int i = 0; i < count && chosen.empty(); ++i) {
      std::string name, id;
      if (readDevice(list, i, name, id) && (id == wanted || name == wanted)) chosen = id;
    }
    list->release();
    // Returns before any setting is touched, so an unknown device leaves the current choice as it
    // was.
    if (chosen.empty()) {
      warn("ByteRTC microphone is unavailable");
      return;
    }
    // Following the system is switched off before the explicit choice is made.
    manager->followSystemCaptureDevice(false);
    if (manager->setAudioCaptureDevice(chosen.c_str()) != 0) {
      warn("ByteRTC microphone switch failed");
      return;
    }
  } else {
    manager->followSystemCaptureDevice(true);
  }
  // The flag is set only when the start reports 0, so a failed start can be tried again; a capture
  // already running is not started twice.
  if (!microphoneStarted_ && framework_->startAudioCapture() == 0) microphoneStarted_ = true;
}

void BytertcVideoEngine::stopAudioCapture() {
  post([](BytertcVideoEngine& self) {
    if (!self.microphoneStarted_) return;
    self.microphoneStarted_ = false;
    if (self.framework_) self.framework_->stopAudioCapture();
  });
}

bool BytertcVideoEngine::hasFrameworkEngine() {
  return thread_->blockingCall([this] { return framework_ != nullptr; }).value_or(false);
}

void BytertcVideoEngine::destroy(const std::shared_ptr<BytertcVideoEngine>& engine) {
  if (!engine) return;
  // Capturing by reference works because the caller's shared_ptr outlives the wait. A repeated
  // call finds empty maps and a null framework pointer, and destroys nothing twice.
  engine->thread_->blockingCall([&engine] { engine->teardown(); });
}

void BytertcVideoEngine::teardown() {
  diagnostics::record("byte_engine_destroy_begin", this, index_, 0);
  // Render sinks belong to the callers, so they are detached before anything else is taken down.
  for (auto& entry : frameSinks_) entry.second->setVideoRenderSink(nullptr);
  for (auto& entry : rooms_) {
    // The observer goes first, so events caused by leaving do not reach the room's owner.
    entry.second->setRoomEngineObserver(nullptr);
    entry.second->leaveRoom();
  }
  rooms_.clear();
  observers_.clear();
  // framework_ becomes null before the destroy call, so code that reads it from then on sees no
  // engine.
  if (auto* framework = std::exchange(framework_, nullptr)) {
    diagnostics::record("byte_sdk_destroy_begin", this, index_, 0);
    bytertc::destroyRTCVideoMulti(framework);
    diagnostics::record("byte_sdk_destroy_end", this, index_, 0);
    diagnostics::resourceReleased(diagnostics::RtcResource::ByteEngine, framework, index_);
  }
  diagnostics::record("byte_engine_destroy_end", this, index_, 0);
  // Cleared last because the framework held raw pointers to these sinks until it was destroyed.
  frameSinks_.clear();
}

void BytertcVideoEngine::onConnectionStateChanged(bytertc::ConnectionState state) {
  debug("BytertcVideoEngine::onConnectionStateChanged {}", int(state));
}

void BytertcVideoEngine::onCreateRoomStateChanged(const char* roomId, int code) {
  // Copied into a string because the task runs after this callback has returned; a null id becomes
  // an empty one.
  const std::string id = roomId ? roomId : "";
  debug("BytertcVideoEngine::onCreateRoomStateChanged room_id {} code {}", id, code);
  post([id, code](BytertcVideoEngine& self) {
    auto room = self.rooms_.find(id);
    if (room != self.rooms_.end()) room->second->onCreateRoomStateChanged(id, code);
  });
}

void BytertcVideoEngine::onPlayPublicStreamResult(const char* streamId, bytertc::PublicStreamErrorCode code) {
  debug("BytertcVideoEngine::onPlayPublicStreamResult stream_id {} code {}", streamId ? streamId : "", int(code));
}

void BytertcVideoEngine::onFirstPublicStreamVideoFrameDecoded(const char* streamId,
                                                             const bytertc::VideoFrameInfo& info) {
  const std::string id = streamId ? streamId : "";
  debug("BytertcVideoEngine::onFirstPublicStreamVideoFrameDecoded {}", id);
  // Reports the decoded size to the stream's observer; the separate first-frame notice comes from
  // the frame sink's callback in setPublicVideoSink().
  post([id, width = info.width, height = info.height](BytertcVideoEngine& self) {
    auto observer = self.observers_.find(id);
    if (observer != self.observers_.end()) observer->second->onFirstPublicStreamVideoFrameDecoded(id, width, height);
  });
}

void BytertcVideoEngine::onLocalVideoSizeChanged(bytertc::StreamIndex, const bytertc::VideoFrameInfo& info) {
  debug("BytertcVideoEngine::onLocalVideoSizeChanged {} {}", info.width, info.height);
}

void BytertcVideoEngine::onFirstRemoteVideoFrameDecoded(const bytertc::RemoteStreamKey& key,
                                                       const bytertc::VideoFrameInfo& info) {
  // Both ids are needed to rebuild the key, so an event lacking either is dropped.
  if (!key.room_id || !key.user_id) return;
  const std::string roomId = key.room_id;
  const std::string userId = key.user_id;
  debug("BytertcVideoEngine::onFirstRemoteVideoFrameDecoded {} {}", roomId, userId);
  post([roomId, userId, index = key.stream_index, info](BytertcVideoEngine& self) {
    auto observer = self.observers_.find(userId);
    if (observer == self.observers_.end()) return;
    // The original key only points at the framework's strings, so it is rebuilt over the captured
    // copies. Its pointers hold for the duration of the observer call; an observer that wants the
    // ids later must copy them.
    bytertc::RemoteStreamKey copy;
    copy.room_id = roomId.c_str();
    copy.user_id = userId.c_str();
    copy.stream_index = index;
    observer->second->onFirstRemoteVideoFrameDecoded(copy, info);
  });
}

void GetMaxCropRect(int width, int height, int& cropWidth, int& cropHeight) {
  // Integer division drops the odd unit: 75 becomes 74.
  auto even = [](int side) { return side / 2 * 2; };
  // Wider than 3:4, so height is the limit: 1920x1080 gives 810x1080, and 101x101 gives 74x100.
  if (height != 0 && float(width) / float(height) > 0.75f) {
    cropHeight = even(height);
    cropWidth = even(cropHeight * 3 / 4);
  } else {
    // Width is the limit here: 1080x1920 gives 1080x1440. An exact 3:4 source such as 720x960 also
    // lands here and is kept whole.
    cropWidth = even(width);
    cropHeight = even(cropWidth * 4 / 3);
  }
}

}  // namespace corvane
