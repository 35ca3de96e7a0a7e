/*
 * Runs one remote phone session on the Velk library: start() signs in, creates the session and
 * joins one phone or a whole group, and stop() takes it down again. The library calls back through
 * static functions that get a shared context, find the client by its weak reference and then
 * handle events, frames and channel data. The context's mutex guards the sink and the observer,
 * and is held while session events and frames are handed to them. Calls into the library that may
 * wait for its threads are made without that mutex. initCallbackContext() has to run before
 * start(), or the callbacks find no client.
 */
#include "client/velk/VelksdkClient.h"

#include <json/writer.h>
#include <cstring>
#include <exception>

#include "client/JsonText.h"
#include "client/RtcEventTrace.h"
#include "core/media/ArgbFrame.h"
#include "core/media/VideoLevelTables.h"
#include "core/engine/Log.h"
#include "core/engine/utils.h"
#include "corvane/Diagnostics.h"
#include "corvane/GroupControl.h"
#include "velk_bridge/VelksdkManager.h"

namespace corvane {

namespace {

// Counts the sessions created and not yet destroyed across all clients in the process; the value
// goes to the diagnostics records only.
std::atomic<int64_t> liveVelkControlSessions{0};

// An id missing from the table gives the fallback, so start() can still open a session where
// updateVideoProfile() would refuse the same id.
template <class Map>
int levelOr(const Map& map, int id, int fallback) {
  auto found = map.find(id);
  return found == map.end() ? fallback : static_cast<int>(found->second);
}

uint64_t HandleValue(const void* handle) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)); }

// Compact, keys in ascending order, without a trailing line feed.
std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// User and app content (clipboard, notifications, app and cloud messages,
// what the library cannot name) is logged by its kind and size only.
const char* contentEventKind(int event) {
  switch (event) {
    case VELK_EVENT_CLIPBOARD_EVENT: return "clipboard";
    case VELK_EVENT_NOTIFICATION_EVENT: return "notification";
    case VELK_EVENT_TRANSMISSION_MESSAGE: return "app message";
    case VELK_EVENT_SERVER_MESSAGE: return "cloud message";
    case VELK_EVENT_SERVER_STREAMING_STARTED: return "streaming started";
    case VELK_EVENT_UNKNOWN: return "unnamed";
    // Null tells handleEvent() that the event's data may be logged in full.
    default: return nullptr;
  }
}

}  // namespace

// The observer structs carry a raw pointer to the context rather than to the client, so a callback
// has to go through the weak reference before it can touch the object.
VelksdkClient::VelksdkClient(const PhoneConfig& config)
    : config_(config), callbackContext_(std::make_shared<VelksdkCallbackContext>()) {
  diagnostics::resourceAcquired(diagnostics::RtcResource::VelkControlObject, this);
  void* context = callbackContext_.get();
  sessionObserver_ = {context, &VelksdkClient::onSessionEvent, nullptr};
  frameObserver_ = {context, &VelksdkClient::onFrame};
  androidObserver_ = {context, &VelksdkClient::onAndroidConnected, &VelksdkClient::onChannelError,
                      &VelksdkClient::onChannelMessage};
  broadcastObserver_ = {context, &VelksdkClient::onBroadcastConnected, &VelksdkClient::onChannelError,
                        &VelksdkClient::onChannelMessage};
  diagnostics::record("velk_create", this, 0, 0);
}

// The weak reference has expired by now, so a callback that arrives while stop() runs gets null
// from clientOf() and returns. After an earlier stop() the session handle is null and the second
// call does nothing more.
VelksdkClient::~VelksdkClient() {
  diagnostics::record("velk_destructor", this, 0, 0);
  stop();
  diagnostics::resourceReleased(diagnostics::RtcResource::VelkControlObject, this, 0);
}

// Kept apart from the constructor because shared_from_this() works only once a shared_ptr owns the
// object.
void VelksdkClient::initCallbackContext() { callbackContext_->client = shared_from_this(); }

// onFrame() holds the same mutex while the sink draws, so when this returns the old sink is no
// longer in use. The mutex is not recursive: do not call this from within the sink's onFrame().
void VelksdkClient::setVideoSink(VideoRenderSink* sink) {
  std::lock_guard<std::mutex> lock(callbackContext_->mutex);
  sink_ = sink;
}

// Waits for a session event in progress, so the old observer gets no further session events once
// this returns. Not to be called from an observer callback that runs under the mutex.
void VelksdkClient::setSessionObserver(SessionObserver* observer) {
  std::lock_guard<std::mutex> lock(callbackContext_->mutex);
  observer_ = observer;
}

std::string VelksdkClient::streamConnectedMessage() {
  // Compact, in this key order, as the phone's agent reads it.
  return "{\"action\":0,\"content\":\"{\\\"type\\\":\\\"PullStreamConnected\\\"}\",\"coords\":[],"
         "\"heightPixels\":0,\"isOpenScreenFollowRotation\":false,\"keyCode\":0,\"pointCount\":0,"
         "\"properties\":[],\"text\":\"\",\"touchType\":\"eventSdk\",\"widthPixels\":0}";
}

// Goes from credentials to client, session, observers and access. A failed step reports to the
// observer through reportStartFailure() and returns; since sessionHandle_ is set only after the
// session exists, stop() then has nothing to destroy.
void VelksdkClient::start(const std::string& token, const std::string& accessInfo, const std::string&,
                          const std::string&, const std::string&, const std::string&, const std::string&) {
  rtc_event_trace::record(config_.eventUid, config_.padCode, this, "velk_start", 0);
  diagnostics::record("velk_start", this, 0, 0);
  std::string useToken = token;
  std::string useAccess = accessInfo;
  GroupControl* group = GroupControl::instance();
  // The master of a type 3 group opens the session for the whole group and needs credentials that
  // cover every selected phone. If they are incomplete the start is given up, rather than joining
  // with the token passed in.
  const bool master = group->isEventSyncMasterForStreamType(config_.padCode, 3);
  if (master) {
    const BatchPhoneConfig batch = group->getBatchConfig();
    uint64_t count = 0;
    const bool complete =
        VelksdkManager::getInstance().getBatchCredentialsFor(batch.podIdList, useToken, useAccess, count);
    info("[VelksdkClient::start] group credential scope: master={}, selectedCount={}, credentialCount={}, "
         "complete={}",
         config_.padCode, batch.podIdList.size(), count, complete);
    if (!complete) {
      error("[VelksdkClient::start] complete batch credentials unavailable; abort group access");
      reportStartFailure("complete batch credentials unavailable");
      return;
    }
  }
  // The config only borrows the text of useToken and useAccess, so both strings must stay
  // unchanged and alive through velk_client_init().
  VelkConfig velkConfig{useToken.c_str(), useAccess.c_str(), VELK_SDK_TYPE_CLOUD_STREAM, false, false, nullptr};
  clientHandle_ = velk_client_get_instance();
  VelksdkManager::getInstance().registerClient(clientHandle_);
  const VelkErrorCode initCode = velk_client_init(clientHandle_, &velkConfig);
  if (initCode != VELK_SUCCESS) {
    debug("velk_client_init fail");
    reportStartFailure("velk_client_init failed: " + std::to_string(static_cast<int>(initCode)));
    return;
  }
  androidInstance_ = velk_client_get_android_instance(clientHandle_);
  VelkSessionConfig sessionConfig{};
  auto resolution = g_resolutionMap.find(config_.resolution);
  sessionConfig.video_width = resolution == g_resolutionMap.end() ? 540 : resolution->second.first;
  sessionConfig.video_height = -1;
  sessionConfig.fps = levelOr(g_fpsMap, config_.frameRate, 15);
  sessionConfig.max_bitrate = levelOr(g_bitrateMap, config_.bitrate, 1024);
  sessionConfig.min_bitrate = 60;
  sessionConfig.statsInterval = 5;
  sessionConfig.enable_audio = true;
  sessionConfig.concurrentStreamingInstances = 1;
  sessionConfig.enable_passive_probe = true;
  VelkSessionHandle session = velk_client_create_session(clientHandle_, &sessionConfig);
  if (!session) {
    diagnostics::record("velk_session_create_failed", this, 0, 0);
    error("velk_client_create_session failed");
    reportStartFailure("velk_client_create_session failed");
    return;
  }
  // From here on stop() has a session to tear down.
  sessionHandle_ = session;
  const int64_t live = ++liveVelkControlSessions;
  // Two values share one field: fps in the upper 32 bits, width in the lower. 30 fps at width 720
  // gives 30 * 2^32 + 720. The casts to uint32_t keep a negative number from spilling its sign
  // into the other half.
  diagnostics::record("velk_session_created", this, static_cast<uint64_t>(live),
                      (static_cast<uint64_t>(static_cast<uint32_t>(sessionConfig.fps)) << 32) |
                          static_cast<uint32_t>(sessionConfig.video_width));
  diagnostics::resourceAcquired(diagnostics::RtcResource::VelkControlSession, session);
  // Both observers are in place before velk_session_access(), so the events and frames that follow
  // from joining find their handlers.
  velk_session_set_observer(session, &sessionObserver_);
  velk_session_set_video_frame_observer(session, &frameObserver_);
  {
    // The phones noted as unavailable belong to the previous session. The set has its own mutex
    // because handleEvent() adds to it from the library's callback.
    std::lock_guard<std::mutex> lock(unavailableMutex_);
    unavailableInstances_.clear();
  }
  resetTouchSlots();
  if (master) {
    const BatchPhoneConfig batch = group->getBatchConfig();
    // The master goes first and is left out when the list is copied: master B with pods A, B, C
    // gives B, A, C.
    std::vector<std::string> members = {config_.padCode};
    for (const auto& pod : batch.podIdList)
      if (pod != config_.padCode) members.push_back(pod);
    info("[VelksdkClient::start] group access master-first: master={}, first={}, memberCount={}", config_.padCode,
         members.front(), members.size());
    // These pointers lead into the strings of members, so members must not change between here and
    // the access call.
    std::vector<const char*> ids;
    for (const auto& member : members) ids.push_back(member.c_str());
    velk_session_access(session, ids.data(), static_cast<int>(ids.size()), true);
  } else {
    const char* ids[] = {config_.padCode.c_str()};
    velk_session_access(session, ids, 1, false);
  }
}

// Order matters: detach the observers, wait out a running callback, close the channels, stop the
// captures, and only then destroy the session. A second call returns at the null handle. Do not
// call it from an observer or sink callback that holds the callback mutex, as it takes the same
// mutex. It drops the sink and the observer, so both must be set again before a new start().
void VelksdkClient::stop() {
  VelkSessionHandle session = sessionHandle_.load();
  diagnostics::record("velk_stop_begin", this, HandleValue(session), 0);
  if (!session) {
    diagnostics::record("velk_stop_no_session", this, 0, 0);
    return;
  }
  // Done before the mutex is taken: the library may wait here for a thread that is delivering a
  // frame, and that thread may be waiting for the mutex.
  velk_session_set_observer(session, nullptr);
  velk_session_set_video_frame_observer(session, nullptr);
  diagnostics::record("velk_observers_detached", this, 0, 0);
  {
    // Getting the mutex means that a callback already inside it has finished; one that comes later
    // finds null and delivers nothing.
    std::lock_guard<std::mutex> lock(callbackContext_->mutex);
    sink_ = nullptr;
    observer_ = nullptr;
  }
  // The channels were created on this session, so they are closed while it still exists.
  closeChannelHandles();
  stopVideoCapture();
  stopAudioCapture();
  diagnostics::record("velk_destroy_session_begin", this, HandleValue(session), 0);
  velk_client_destroy_session(clientHandle_, session);
  diagnostics::resourceReleased(diagnostics::RtcResource::VelkControlSession, session, 0);
  const int64_t live = --liveVelkControlSessions;
  diagnostics::record("velk_destroy_session_end", this, static_cast<uint64_t>(live), HandleValue(session));
  sessionHandle_ = nullptr;
  cameras_.clear();
  camerasEnumerated_ = false;
  connected_ = false;
  // Zero sizes mean unknown: touches pass through unscaled and updateVideoProfile() returns early
  // until the next session reports a screen.
  remoteWidth_ = remoteHeight_ = remoteRotation_ = 0;
  frameWidth_ = frameHeight_ = 0;
}

// The returned shared_ptr keeps the client alive for the length of the callback. It is null before
// initCallbackContext() has run and after the last owner has let go.
std::shared_ptr<VelksdkClient> VelksdkClient::clientOf(void* userData) {
  auto* context = static_cast<VelksdkCallbackContext*>(userData);
  return context ? context->client.lock() : nullptr;
}

// Works in three steps: library calls without the mutex, handling under it, then the master call
// after it is released. A new event that needs the library belongs in the first or last step, not
// in handleEvent().
void VelksdkClient::onSessionEvent(void* userData, VelkSessionEvent event, const char* data) {
  auto self = clientOf(userData);
  if (!self) return;
  bool traced = false;
  if (event == VELK_EVENT_CLIENT_STATS) {
    // fetch_add() returns the count before the increment, so 0, 1 and 2 pass and the first three
    // statistics events are traced. start() does not reset the count, so a restart adds no new
    // traces.
    if (self->statsEventCount_.fetch_add(1) < 3) {
      rtc_event_trace::record(self->config_.eventUid, self->config_.padCode, self.get(), "sdk_event_enter", 3);
      traced = true;
    }
  } else {
    if (event == VELK_EVENT_STATE_CONNECTED || event == VELK_EVENT_SERVER_STREAMING_STARTED) {
      rtc_event_trace::record(self->config_.eventUid, self->config_.padCode, self.get(), "sdk_event_enter", event);
      traced = true;
    }
    diagnostics::record("velk_event", self.get(), static_cast<uint64_t>(static_cast<int64_t>(event)), 0);
  }
  // The library's own calls wait on the threads that deliver frames, and a
  // frame takes the callback lock: they run before it is taken.
  std::string requestId;
  if (event == VELK_EVENT_STATE_CONNECTED) self->openChannels();
  if (event == VELK_EVENT_STATE_CLOSED) requestId = self->closeChannels();
  {
    std::lock_guard<std::mutex> lock(self->callbackContext_->mutex);
    if (self->callbackContext_->client.expired()) return;
    if (traced)
      rtc_event_trace::record(self->config_.eventUid, self->config_.padCode, self.get(), "sdk_event_handle", event);
    try {
      // The library may pass no data, and a std::string must not be built from null, so empty text
      // stands in for it.
      if (event == VELK_EVENT_STATE_CLOSED)
        self->handleClosed(data ? data : "", requestId);
      else
        self->handleEvent(event, data ? data : "", traced);
    } catch (const std::exception& failure) {
      // A member of an unexpected type: the event is dropped.
      warn("[SessionEventCallback] event {} dropped: {}", static_cast<int>(event), failure.what());
    }
  }
  // Looked up again after the observer has heard of the connection, and called with the mutex
  // released, as it goes into the library.
  if (event == VELK_EVENT_STATE_CONNECTED && self->isTypeThreeMaster()) {
    if (VelkSessionHandle session = self->sessionHandle_) velk_session_set_master(session, self->config_.padCode.c_str(), true);
  }
}

void VelksdkClient::openChannels() {
  // Each reconnection connects again: the last connection's handles are
  // closed first, or the library keeps them until the process ends.
  closeChannelHandles();
  VelkSessionHandle session = sessionHandle_;
  // Once a channel is up, the connected callback in its observer sends the greeting. Only a group
  // master gets the second, broadcast channel.
  androidChannel_ = velk_session_create_data_channel(session, 23332, &androidObserver_, "android");
  if (isTypeThreeMaster())
    broadcastChannel_ = velk_session_create_data_channel(session, 23331, &broadcastObserver_, "android_broadcast");
}

// Gives back the session's request id for the closed report. The text is empty when there is no
// session or the library has no id, and handleClosed() then logs a warning.
std::string VelksdkClient::closeChannels() {
  char buffer[256] = {};
  std::string requestId;
  if (VelkSessionHandle session = sessionHandle_) {
    if (velk_session_get_request_id(session, buffer, sizeof(buffer))) requestId = buffer;
  }
  // Closed right away rather than forgotten, so the library lets go of them.
  closeChannelHandles();
  return requestId;
}

// exchange() hands each handle to a single caller, so stop() and a session event on another thread
// cannot both close the same channel. Null handles are skipped, which makes repeated calls
// harmless.
void VelksdkClient::closeChannelHandles() {
  if (VelkDataChannelHandle broadcast = broadcastChannel_.exchange(nullptr)) velk_data_channel_close(broadcast);
  if (VelkDataChannelHandle android = androidChannel_.exchange(nullptr)) velk_data_channel_close(android);
}

// Called with the callback mutex held. Statistics leave first, so they stay out of the event log;
// connected and reconnecting need no data; the rest must carry a JSON object or is dropped after
// logging. A member of the wrong type throws, and onSessionEvent() catches it.
void VelksdkClient::handleEvent(int event, const std::string& data, bool traced) {
  if (event == VELK_EVENT_CLIENT_STATS) {
    handleStats(data, traced);
    return;
  }
  if (const char* kind = contentEventKind(event))
    info("[SessionEventCallback] {} {} data length={}", event, kind, data.size());
  else
    info("[SessionEventCallback] {} {}", event, data);
  SessionObserver* observer = observer_;
  if (event == VELK_EVENT_STATE_CONNECTED) {
    handleConnected();
    return;
  }
  // The library lost the path and is making a new one: the window shows it
  // instead of the last picture, until connected again.
  if (event == VELK_EVENT_RECONNECTING) {
    // While this is false, a report of unavailable phones is still stored but does not call
    // applyGroupSyncList().
    connected_ = false;
    if (observer) observer->onDisconnected();
    return;
  }
  Json::Value root;
  if (!parseObject(data, root)) return;
  switch (event) {
    case VELK_EVENT_SCREEN_CONFIG_CHANGE: {
      const int width = root["width"].asInt();
      const int height = root["height"].asInt();
      const std::string degree = root["degree"].asString();
      // Only these three texts count; anything else, a missing member included, is taken as
      // upright.
      const int rotation = degree == "90_degree"    ? 90
                           : degree == "180_degree" ? 180
                           : degree == "270_degree" ? 270
                                                    : 0;
      // Stored before the observer is told, so an observer that asks for getRemoteDisplayInfo() in
      // its callback reads the new values.
      remoteWidth_ = width;
      remoteHeight_ = height;
      remoteRotation_ = rotation;
      info("Received remote screen config: {}x{}, rotation={}, degree={}, orientation={}", width, height, rotation,
           degree, root["orientation"].asString());
      if (observer) observer->onScreenChange(width, height, rotation);
      break;
    }
    case VELK_EVENT_HIT_INPUT:
      if (observer) observer->onImeInputState(root["field_type"].asString() == "normal_input", 0);
      break;
    case VELK_EVENT_CAMERA_STATUS:
      if (observer) {
        const std::string status = root["status"].asString();
        // "open_back" gives false and true, "close" gives true and false, and any other status
        // gives true for both.
        observer->onCameraChanged(status != "open_back", status != "close");
      }
      break;
    case VELK_EVENT_CLIPBOARD_EVENT:
      if (observer) observer->onClipboardMessage(root["text"].asString());
      break;
    case VELK_EVENT_STREAMING_DISCONNECT:
      if (root["instanceIds"].isArray()) {
        size_t total = 0;
        {
          // The inner block ends the lock before applyGroupSyncList() is called below. Ids pile up
          // over several events until the next start() clears them.
          std::lock_guard<std::mutex> lock(unavailableMutex_);
          for (const auto& id : root["instanceIds"])
            if (id.isString()) unavailableInstances_.insert(id.asString());
          total = unavailableInstances_.size();
        }
        warn("[SessionEventCallback] group instances unavailable: eventCount={}, totalUnavailable={}",
             root["instanceIds"].size(), total);
        if (connected_) applyGroupSyncList();
      }
      break;
    case VELK_EVENT_SERVER_STREAMING_STARTED:
      // The observer gets the event's original text, not the parsed object.
      if (observer) observer->onFirstVideoFrameWithData(config_.eventUid, data);
      break;
    default:
      break;
  }
}

// Also reached after a reconnection. Touches begun on the old connection are forgotten, and
// connected_ is set before the observer hears of it.
void VelksdkClient::handleConnected() {
  info("[SessionEventCallback] success");
  resetTouchSlots();
  connected_ = true;
  if (SessionObserver* observer = observer_) observer->onConnected();
}

// Clears the connection state but keeps sessionHandle_: the owner still has to call stop() to
// destroy the session. The channels were already closed by closeChannels() before the mutex was
// taken.
void VelksdkClient::handleClosed(const std::string& data, const std::string& requestId) {
  info("[SessionEventCallback] {} {}", static_cast<int>(VELK_EVENT_STATE_CLOSED), data);
  const std::string text = closedPayload(data, requestId);
  info("[VELKSession] closed payload: attempt={} padCode={} data={}", config_.eventUid, config_.padCode, text);
  if (requestId.empty())
    warn("[VELKSession] CLOSED request_id unavailable: attempt={} padCode={}", config_.eventUid, config_.padCode);
  connected_ = false;
  remoteWidth_ = remoteHeight_ = remoteRotation_ = 0;
  frameWidth_ = frameHeight_ = 0;
  error("[SessionEventCallback] 会话断开: {}", data);
  if (SessionObserver* observer = observer_) observer->onErrorForAttempt(2, text, config_.eventUid, 3);
}

// Closing and failed starts share this format, for example {"message":"timeout","request_id":""}.
std::string VelksdkClient::closedPayload(const std::string& message, const std::string& requestId) {
  Json::Value payload(Json::objectValue);
  payload["message"] = message;
  payload["request_id"] = requestId;
  return compactJson(payload);
}

// Takes the callback mutex itself, so it must be called without it, as start() does. There is no
// session to ask yet, hence the empty request id.
void VelksdkClient::reportStartFailure(const std::string& reason) {
  std::lock_guard<std::mutex> lock(callbackContext_->mutex);
  if (SessionObserver* observer = observer_) observer->onErrorForAttempt(2, closedPayload(reason, ""), config_.eventUid, 3);
}

// The slots and the map from touch id to slot are cleared under one lock, so that they keep
// matching.
void VelksdkClient::resetTouchSlots() {
  std::lock_guard<std::mutex> lock(touchMutex_);
  for (auto& slot : touchSlots_) slot = TouchSlot();
  touchSlotById_.clear();
}

void VelksdkClient::handleStats(const std::string& data, bool traced) {
  Json::Value root;
  const bool parsed = parseObject(data, root);
  if (traced)
    rtc_event_trace::record(config_.eventUid, config_.padCode, this, "client_stats_parsed", parsed ? 1 : 0);
  if (!parsed) return;
  const int64_t rtt = root["edge_rtt"].asInt64();
  const int64_t lost = root["video_packet_lost"].asInt64();
  const int64_t received = root["video_packet_recv"].asInt64();
  // Loss is a percentage of all packets expected: 5 lost and 195 received give 5 / 200 * 100 =
  // 2.5. With no packets counted, or both members missing and read as 0, the rate is 0 instead of
  // a division by zero.
  const double lossRate = lost + received > 0 ? static_cast<double>(lost) / static_cast<double>(lost + received) * 100 : 0;
  const std::string quality = fmt::format("{{\"rtt\":{},\"lossRate\":{:.6f}}}", rtt, lossRate);
  if (SessionObserver* observer = observer_) observer->onNetworkQuality(quality);
}

// Holds the callback mutex for the whole delivery, the sink's drawing included, so a slow sink
// also delays session events and stop(). Exceptions end here and do not travel up into the
// library's thread.
void VelksdkClient::onFrame(void* userData, VelkVideoFrameHandle frame) {
  auto self = clientOf(userData);
  if (!self || !frame) return;
  // Runs before the mutex is taken, so exchange() is what makes sure that a single caller records
  // the first frame.
  if (!self->firstFrameEntered_.exchange(true))
    rtc_event_trace::record(self->config_.eventUid, self->config_.padCode, self.get(), "first_video_frame_enter", 0);
  std::lock_guard<std::mutex> lock(self->callbackContext_->mutex);
  try {
    self->deliverFrame(frame);
  } catch (const std::exception& failure) {
    error("VelksdkClient::on_frame exception: {}", failure.what());
  } catch (...) {
    error("VelksdkClient::on_frame unknown exception");
  }
}

void VelksdkClient::deliverFrame(VelkVideoFrameHandle frame) {
  // Asked first, so that a sink that is behind costs neither a reference nor a conversion.
  if (!sink_ || sink_->preferDropFrame()) return;
  // Released on every way out, before the sink runs.
  struct Reference {
    VelkVideoFrameHandle frame;
    explicit Reference(VelkVideoFrameHandle f) : frame(f) {
      velk_video_frame_add_ref(frame);
      diagnostics::resourceAcquired(diagnostics::RtcResource::VelkControlFrameRef, frame);
    }
    void release() {
      // Makes a second call do nothing: the frame is released by hand below, and the destructor
      // still runs afterwards.
      if (!frame) return;
      diagnostics::resourceReleased(diagnostics::RtcResource::VelkControlFrameRef, frame, 0);
      velk_video_frame_release(frame);
      frame = nullptr;
    }
    ~Reference() { release(); }
  } reference(frame);
  const VelkVideoFrameBuffer* buffer = velk_video_frame_get_buffer(frame);
  // The i420 member is read for type 0 only; other buffers are dropped without a message.
  if (!buffer || buffer->type != 0) return;
  const VelkI420Planes& planes = buffer->planes.i420;
  const int width = planes.width;
  const int height = planes.height;
  if (width < 1 || width > 4096 || height < 1 || height > 4096) {
    warn("VelksdkClient::on_frame invalid frame size {}x{}, dropped", width, height);
    return;
  }
  // Chroma has half the width, rounded up: a 5 pixel row needs 3 samples. A stride below its row
  // length would make the conversion read the wrong bytes, so such a frame is dropped.
  const int chroma = (width + 1) / 2;
  if (!planes.data_y || !planes.data_u || !planes.data_v || planes.stride_y < width || planes.stride_u < chroma ||
      planes.stride_v < chroma)
    return;
  // The size as received, before scaling. Touch mapping and updateVideoProfile() use it to notice
  // wide pictures from a screen reported as tall.
  frameWidth_ = width;
  frameHeight_ = height;
  // At the size the sink draws it, scaled before the conversion when smaller.
  const auto [outWidth, outHeight] = ScaledArgb::outputSize(width, height, sink_, nullptr);
  const ScaledArgb::Planes picture{{planes.data_y, planes.data_u, planes.data_v},
                                   {planes.stride_y, planes.stride_u, planes.stride_v},
                                   width,
                                   height};
  // The target buffer must be ready before the conversion writes to it; if either step fails, the
  // frame is dropped.
  const bool converted = ensureArgbFrame(argbFrame_, outWidth, outHeight) && scaler_.convert(picture, *argbFrame_);
  // The planes point into the library's frame, so it can be let go only after the conversion. The
  // sink then works on argbFrame_ and does not hold the library's buffer while it draws.
  reference.release();
  if (!converted) return;
  if (!firstFrameDelivered_) {
    firstFrameDelivered_ = true;
    rtc_event_trace::record(config_.eventUid, config_.padCode, this, "first_video_frame_deliver", 0);
  }
  sink_->onFrame(argbFrame_);
}

// The greeting goes out before the "initialized" message. If the channel was closed in the
// meantime the handle is null and the greeting is skipped.
void VelksdkClient::onAndroidConnected(void* userData, int port) {
  auto self = clientOf(userData);
  if (!self) return;
  diagnostics::record("velk_channel_connected", self.get(), static_cast<uint64_t>(port), 0);
  const std::string message = streamConnectedMessage();
  if (VelkDataChannelHandle channel = self->androidChannel_)
    velk_data_channel_send(channel, reinterpret_cast<const uint8_t*>(message.data()), message.size());
  // The agent listens from here on: the initial state goes out once the channel is open.
  self->sendMessage("{\"key\":\"initialized\"}", false);
}

// Sends the same greeting on the group's channel, but no "initialized" message after it.
void VelksdkClient::onBroadcastConnected(void* userData, int) {
  auto self = clientOf(userData);
  if (!self) return;
  const std::string message = streamConnectedMessage();
  if (VelkDataChannelHandle channel = self->broadcastChannel_)
    velk_data_channel_send(channel, reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

// Channel errors change no state and reach no observer; the end of the session is reported through
// onSessionEvent().
void VelksdkClient::onChannelError(void*, int, const VelkErrorCode*, const char*) {}

// Serves both channels, and the port is not passed on, so onMessage() cannot tell them apart. The
// bytes are copied by length, as they need not end in a zero.
void VelksdkClient::onChannelMessage(void* userData, int, const uint8_t* data, size_t size) {
  auto self = clientOf(userData);
  if (!self) return;
  self->onMessage(std::string(reinterpret_cast<const char*>(data), size));
}

// Asks the phone for a picture in its own proportions with the configured resolution as the short
// side. The sizes are copied first, so one calculation works with one set of values even if a
// callback changes them meanwhile.
void VelksdkClient::updateVideoProfile() {
  const int W = remoteWidth_;
  const int H = remoteHeight_;
  const int R = remoteRotation_;
  const int FW = frameWidth_;
  const int FH = frameHeight_;
  if (W <= 0 || H <= 0 || config_.resolution <= 0) return;
  auto resolution = g_resolutionMap.find(config_.resolution);
  auto fps = g_fpsMap.find(config_.frameRate);
  auto bitrate = g_bitrateMap.find(config_.bitrate);
  // No fallback here, unlike in start(): an unknown id is logged and the running profile stays as
  // it is.
  if (resolution == g_resolutionMap.end() || fps == g_fpsMap.end() || bitrate == g_bitrateMap.end()) {
    error("Invalid video config: resolution={}, fps={}, bitrate={}", config_.resolution, config_.frameRate,
          config_.bitrate);
    return;
  }
  const int S = resolution->second.first;
  const bool upright = R == 0 || R == 180;
  // A wide picture is asked for only at rotation 0 or 180, when the reported size or, failing
  // that, the last frame is wide. At 90 and 270 the tall form below is used.
  const bool wideDevice = upright && W > H;
  const bool wideFrame = upright && W < H && FW > 0 && FH > 0 && FW > FH;
  const bool aspectUsed = wideDevice || wideFrame;
  int width = S;
  int height = S;
  if (aspectUsed) {
    const int64_t num = wideDevice ? W : FW;
    const int64_t den = wideDevice ? H : FH;
    // Adding half the divisor rounds to the nearest pixel: 1366x768 at S 720 gives (983520 + 384)
    // / 768 = 1281. The 64-bit operands keep the product from overflowing.
    width = static_cast<int>((num * S + den / 2) / den);
  } else {
    // A tall 1080x1920 screen at S 720 gives 720 * 1920 / 1080 = 1280 as the height.
    height = static_cast<int>(static_cast<float>(S) * static_cast<float>(std::max(W, H)) /
                              static_cast<float>(std::min(W, H)));
  }
  info("Updating video profile: fps={}, bitrate={}Kbps, width={}, height={} (remote: {}x{}, rotation={}, "
       "widePortraitDevice={}, aspectUsed={})",
       fps->second, bitrate->second, width, height, W, H, R, wideDevice, aspectUsed);
  // The lower bitrate limit is half the upper one, so 1024 becomes 512 to 1024. Without a session
  // the result is only logged.
  if (VelkSessionHandle session = sessionHandle_)
    velk_session_set_remote_video_profile(session, fps->second, bitrate->second / 2, bitrate->second, width, height,
                                          nullptr, 0);
}

VelkRemoteScreen VelksdkClient::remoteScreen() const {
  return {remoteWidth_, remoteHeight_, remoteRotation_, frameWidth_, frameHeight_};
}

PhoneSession::VideoPoint VelksdkClient::mapTouchToVideo(const TouchPoint& point) const {
  return mapVelkTouch(remoteScreen(), point);
}

// Width and height stay as reported; for 90 and 270 the swapped flag leaves exchanging them to the
// caller.
PhoneSession::RemoteDisplayInfo VelksdkClient::getRemoteDisplayInfo() const {
  RemoteDisplayInfo display;
  display.width = remoteWidth_;
  display.height = remoteHeight_;
  display.rotation = remoteRotation_;
  display.swapped = display.rotation == 90 || display.rotation == 270;
  return display;
}

// Asks the group on every call instead of keeping the answer, so a change of master counts from
// the next connection event on.
bool VelksdkClient::isTypeThreeMaster() {
  return GroupControl::instance()->isEventSyncMasterForStreamType(config_.padCode, 3);
}

}  // namespace corvane
