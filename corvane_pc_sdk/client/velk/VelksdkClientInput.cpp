/*
 * Turns control messages and touches from the app into library calls, and hands the phone's
 * messages back to the session observer. Outgoing JSON first passes the group check, which may
 * divert it to a room or user message; what remains is split by its touchType into keyboard,
 * touch, scroll or data channel traffic. Window touches take a separate path that gives each
 * pointer key one of ten finger slots, kept from press to release under a mutex. Nearly all sends
 * need both a session handle and the connected flag, and return quietly without them. Incoming
 * messages are unpacked layer by layer, and screen changes also update the stored size and
 * rotation.
 */
#include <cstdlib>
#include <exception>

#include "client/JsonText.h"
#include "client/velk/VelksdkClient.h"
#include "core/engine/Log.h"
#include "core/engine/utils.h"
#include "corvane/Diagnostics.h"
#include "corvane/GroupControl.h"

namespace corvane {

namespace {

// Five codes are replaced for the library's keyboard call, for example 4 becomes 158. Any other
// code passes through unchanged, so a code that needs translating must be added here.
int mapKeyCode(int key) {
  switch (key) {
    case 3: return 172;
    case 4: return 158;
    case 24: return 58;
    case 25: return 59;
    case 187: return 139;
    default: return key;
  }
}

// Incoming actions are 0 press, 1 release, 2 move; the library takes 0, 1 move, 2 release.
int touchEventType(int action) { return action == 2 ? 1 : action == 1 ? 2 : action; }

// The fallback covers only an absent key. A key present with null reads as 0, and one holding text
// makes asFloat throw, which the caller's catch turns into a dropped message.
float floatOr(const Json::Value& object, const char* key, float fallback) {
  return object.isMember(key) ? object[key].asFloat() : fallback;
}

// Sends the bytes with an explicit length and no terminator, and ignores the result code. The
// eventSdk branch calls the library directly because it logs that code.
void sendText(VelkDataChannelHandle channel, const std::string& text) {
  velk_data_channel_send(channel, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

// Group routing comes before the session check, so a message meant for a group of another stream
// type goes out even when this session is not connected.
void VelksdkClient::sendMessage(const std::string& json, bool groupFlag) {
  // Typed text can ride in these messages: log the size only.
  debug("VelksdkClient::sendMessage padCode={} size={}", config_.padCode, json.size());
  GroupControl* group = GroupControl::instance();
  if (group->isEventSync()) {
    const bool typeThree = group->isEventSyncForStreamType(3);
    // A message flagged for the group goes out as a user message under this pad code and never
    // reaches the local session. When the sync does cover type 3, the flag changes nothing here.
    if (groupFlag && !typeThree) {
      group->sendUserMessage(config_.padCode, json);
      return;
    }
    // The master of such a group sends its own control through the room instead of its session.
    // While sync is paused this is skipped, and the message continues to the local session below.
    if (!typeThree && group->isEventSyncMaster(config_.padCode) && !group->isEventSyncPaused()) {
      debug("VelksdkClient::sendMessage route control through non-VELK group room: {}", config_.padCode);
      group->sendRoomMessage(json);
      return;
    }
  }
  // The atomic handle is read once, so the null check and all later calls in this method use the
  // same value.
  VelkSessionHandle session = sessionHandle_;
  if (!session || !connected_) return;
  Json::Value root;
  if (!parseObject(json, root)) return;
  try {
    const std::string touchType = root["touchType"].isString() ? root["touchType"].asString() : "";
    debug("VelksdkClient::sendMessage touchType={}", touchType);
    if (touchType == "keystroke") {
      const int key = mapKeyCode(root["keyCode"].asInt());
      debug("keystroke key {}", key);
      // One keystroke message stands for a full key press, so the down event is followed at once
      // by the up event.
      velk_session_send_keyboard_event(session, key, true);
      velk_session_send_keyboard_event(session, key, false);
    } else if (touchType == "eventSdk") {
      // The content field is itself JSON text inside a string and needs a second parse. If that
      // fails, the message is dropped.
      Json::Value content;
      if (!parseObject(root["content"].asString(), content)) return;
      const std::string type = content["type"].asString();
      // This type is consumed locally: the three ids go into config_ before updateVideoProfile is
      // called, and nothing is sent on the channel. Other types send the whole original text, not
      // just the parsed content.
      if (type == "definitionUpdata") {
        config_.resolution = content["definitionId"].asInt();
        config_.frameRate = content["framerateId"].asInt();
        config_.bitrate = content["bitrateId"].asInt();
        updateVideoProfile();
      } else if (VelkDataChannelHandle channel = androidChannel_) {
        const VelkErrorCode code =
            velk_data_channel_send(channel, reinterpret_cast<const uint8_t*>(json.data()), json.size());
        if (code != VELK_SUCCESS) {
          error("[velk-event] send failed padCode={} type={} code={}", config_.padCode, type, static_cast<int>(code));
        } else {
          debug("[velk-event] sent padCode={} type={}", config_.padCode, type);
        }
      } else {
        error("[velk-event] channel unavailable padCode={} type={}", config_.padCode, type);
      }
    } else if (touchType == "gesture") {
      const int width = root["widthPixels"].asInt();
      const int height = root["heightPixels"].asInt();
      const int finger = root["fingerID"].asInt();
      const int eventType = touchEventType(root["action"].asInt());
      // The finger id doubles as the index into coords, so finger 1 reads coords[1]. A negative
      // id, a missing array or an index past its end gives a null point, and then every field
      // below takes its fallback, such as x 0 and pressure 0.5.
      const Json::Value point = root["coords"].isArray() && finger >= 0 ? root["coords"][finger] : Json::Value();
      const Json::Value& p = point.isObject() ? point : Json::Value(Json::objectValue);
      const float x = floatOr(p, "x", 0);
      const float y = floatOr(p, "y", 0);
      const float orientation = floatOr(p, "orientation", 0);
      const float pressure = floatOr(p, "pressure", 0.5f);
      const float size = floatOr(p, "size", 0.05f);
      const float toolMajor = floatOr(p, "toolMajor", 10);
      const float toolMinor = floatOr(p, "toolMinor", 8);
      const float touchMajor = floatOr(p, "touchMajor", 9);
      const float touchMinor = floatOr(p, "touchMinor", 7);
      debug("gesture x={} y={} type={} finger={} {}x{}", x, y, eventType, finger, width, height);
      // Coordinates go out as received, together with the sender's own width and height. No window
      // mapping happens here, unlike in sendMultiTouchEvent.
      velk_session_touchscreen_touch_ex(session, x, y, eventType, finger, width, height, utils::getTimeInMilliseconds(),
                                        orientation, pressure, size, toolMajor, toolMinor, touchMajor, touchMinor);
    } else if (touchType == "gestureSwipe") {
      const int swipe = root["swipe"].asInt();
      // Only the first point matters for a scroll. An empty or missing array places it at 0,0.
      const Json::Value first = root["coords"].isArray() ? root["coords"][0] : Json::Value();
      const int x = first.isObject() ? first["x"].asInt() : 0;
      const int y = first.isObject() ? first["y"].asInt() : 0;
      const int width = root["widthPixels"].asInt();
      const int height = root["heightPixels"].asInt();
      debug("gestureSwipe swipe={} at {},{} in {}x{}", swipe, x, y, width, height);
      // The sign is flipped for the library: a swipe of 3 is sent as -3.
      velk_session_send_mouse_scroll_ex(session, -static_cast<float>(swipe), x, y, width, height);
    } else {
      // Any touchType not handled above, including a missing one, is forwarded unchanged to this
      // phone. An unpaused type 3 master also repeats it on the broadcast channel; each channel is
      // skipped while its handle is null.
      if (VelkDataChannelHandle channel = androidChannel_) sendText(channel, json);
      GroupControl* group = GroupControl::instance();
      if (group->isEventSyncMasterForStreamType(config_.padCode, 3) && !group->isEventSyncPaused()) {
        if (VelkDataChannelHandle broadcast = broadcastChannel_) sendText(broadcast, json);
      }
    }
  } catch (const std::exception& failure) {
    // JSON getters throw when a value cannot be converted, such as an object where a number is
    // expected. Catching here costs one message and keeps the exception from reaching the caller.
    warn("VelksdkClient::sendMessage dropped a message: {}", failure.what());
  }
}

// Sends one pointer's press, move or release. The key names the pointer across calls, while the
// library sees only the slot number as its finger.
void VelksdkClient::sendMultiTouchEvent(const std::string& key, int action, int x, int y, int width, int height) {
  VelkSessionHandle session = sessionHandle_;
  // A window of no size has no point to map.
  if (!session || !connected_ || width <= 0 || height <= 0) return;
  const VideoPoint mapped = mapTouchToVideo({static_cast<float>(x), static_cast<float>(y), width, height});
  if (mapped.frameWidth <= 0 || mapped.frameHeight <= 0) return;
  // The position is kept as a fraction of the frame, so x 270 in a frame 1080 wide becomes 0.25.
  // It is scaled back to frame units just before sending.
  const float nx = static_cast<float>(mapped.x) / static_cast<float>(mapped.frameWidth);
  const float ny = static_cast<float>(mapped.y) / static_cast<float>(mapped.frameHeight);
  int eventType = action;
  int finger = -1;
  // Held to the end of the method, library call included, so events leave in the same order as the
  // slot changes they depend on.
  std::lock_guard<std::mutex> lock(touchMutex_);
  if (action == 0) {
    // A pointer pressed again without its release keeps its slot; taking another would leak the first.
    auto held = touchSlotById_.find(key);
    if (held != touchSlotById_.end() && held->second >= 0 && held->second <= 9 &&
        touchSlots_[held->second].active && touchSlots_[held->second].pointerId == key) {
      finger = held->second;
      touchSlots_[finger].x = nx;
      touchSlots_[finger].y = ny;
    }
    // Takes the lowest free slot: with 0 and 2 active, a new pointer becomes finger 1. The loop is
    // skipped when the key already held a slot.
    for (int slot = 0; finger < 0 && slot < 10; ++slot) {
      if (touchSlots_[slot].active) continue;
      touchSlots_[slot] = {nx, ny, key, true};
      touchSlotById_[key] = slot;
      finger = slot;
      break;
    }
    // With all ten slots taken the press is dropped. Its key gets no map entry, so its later moves
    // and release are dropped too.
    if (finger < 0) return;
    eventType = 0;
  } else if (action == 1 || action == 2) {
    auto found = touchSlotById_.find(key);
    if (found == touchSlotById_.end()) return;
    // A map entry can outlast its slot's active state. Such an entry is erased and the event
    // ignored, so the pointer must be pressed again before it can move.
    if (found->second > 9 || !touchSlots_[found->second].active) {
      touchSlotById_.erase(found);
      return;
    }
    finger = found->second;
    if (action == 2) {
      touchSlots_[finger].x = nx;
      touchSlots_[finger].y = ny;
    }
    // Same translation as touchEventType: a move (2) is sent as 1 and a release (1) as 2.
    eventType = action == 2 ? 1 : 2;
  }
  const float r1 = utils::random();
  const float r2 = utils::random();
  const float r3 = utils::random();
  const float r4 = utils::random();
  const float r5 = utils::random();
  // Both sizes use r1, so they grow together, and r2 only widens the gap. With r1 and r2 at 0.5,
  // major is 65 + 80 = 145 and minor is 65 - 15 + 65 = 115.
  const float major = static_cast<float>(static_cast<int>(r1 * 130) + 80);
  const float minor = static_cast<float>(static_cast<int>(r1 * 130) - static_cast<int>(r2 * 30) + 65);
  const float px = nx * static_cast<float>(mapped.frameWidth);
  const float py = ny * static_cast<float>(mapped.frameHeight);
  debug("VelksdkClient::sendMultiTouchEvent finger={} type={} at {},{} in {}x{}", finger, eventType, px, py,
        mapped.frameWidth, mapped.frameHeight);
  // The varied values are orientation, pressure and size, in that order: draws of 0.5 give 0.005,
  // 0.65 and 0.065. Major and minor are passed twice, for tool and for touch.
  velk_session_touchscreen_touch_ex(session, px, py, eventType, finger, mapped.frameWidth, mapped.frameHeight,
                                    utils::getTimeInMilliseconds(), r3 * 0.01f, r4 * 0.3f + 0.5f, r5 * 0.03f + 0.05f,
                                    major, minor, major, minor);
  // The slot is freed only after the release has been sent, still under the lock, so no new press
  // can take the same finger number before its release is out.
  if (action == 1) {
    auto found = touchSlotById_.find(key);
    if (found != touchSlotById_.end()) {
      if (found->second <= 9) touchSlots_[found->second].active = false;
      touchSlotById_.erase(found);
    }
  }
}

void VelksdkClient::sendUserMessage(const std::string& podId, const std::string& text) {
  debug("VelksdkClient::sendUserMessage padCode={} size={}", podId, text.size());
  GroupControl* group = GroupControl::instance();
  // Under group sync for another stream type, the group carries the input text, whatever the state
  // of this session.
  if (group->isEventSync() && !group->isEventSyncForStreamType(3)) {
    group->sendInputText(podId, text);
    return;
  }
  if (!sessionHandle_ || !connected_) return;
  Json::Value root;
  // Beyond this point only inputBox messages pass, and only while group sync covers type 3.
  // Anything else is dropped without a log entry.
  if (!parseObject(text, root) || !root["touchType"].isString() || root["touchType"].asString() != "inputBox") return;
  if (!group->isEventSyncForStreamType(3)) return;
  if (group->isEventSyncMaster(podId)) {
    if (VelkDataChannelHandle channel = androidChannel_) {
      debug("master velk_data_channel_send {}", podId);
      sendText(channel, text);
    }
  } else if (VelkDataChannelHandle broadcast = broadcastChannel_) {
    // A phone other than the master is reached over the broadcast channel, with user_list naming
    // it as the sole recipient. Any list already in the message is replaced.
    root["user_list"] = Json::Value(Json::arrayValue);
    root["user_list"].append(podId);
    sendText(broadcast, utils::toJsonString(root));
  }
}

// Pausing narrows the library's sync list to the master itself instead of clearing it. The group
// state changes first, even when there is no session to update.
void VelksdkClient::pauseEventSync() {
  GroupControl::instance()->pauseEventSync();
  VelkSessionHandle session = sessionHandle_;
  if (session && connected_ && isTypeThreeMaster()) {
    const char* ids[] = {config_.padCode.c_str()};
    velk_session_set_sync_list(session, ids, 1);
    debug("velk_session_set_sync_list 1 {}", config_.padCode);
  }
}

void VelksdkClient::resumeEventSync() {
  GroupControl::instance()->resumeEventSync();
  if (sessionHandle_ && connected_ && isTypeThreeMaster()) applyGroupSyncList();
}

// Rebuilds the library's sync list from the group's pods minus the unavailable ones. With pods A,
// B and C and B unavailable, the list is A and C.
void VelksdkClient::applyGroupSyncList() {
  VelkSessionHandle session = sessionHandle_;
  if (!session || !connected_ || !isTypeThreeMaster()) return;
  std::unordered_set<std::string> unavailable;
  {
    // The set is copied so that the lock is not held during the group and library calls below.
    std::lock_guard<std::mutex> lock(unavailableMutex_);
    unavailable = unavailableInstances_;
  }
  if (unavailable.count(config_.padCode)) {
    error("[applyGroupSyncList] master instance is unavailable, skip sync list: master={}", config_.padCode);
    return;
  }
  // The ids vector holds pointers into this object's strings, so it must stay alive until the
  // library call returns.
  const BatchPhoneConfig batch = GroupControl::instance()->getBatchConfig();
  std::vector<const char*> ids;
  for (const auto& pod : batch.podIdList)
    if (!unavailable.count(pod)) ids.push_back(pod.c_str());
  // With no pod left the library is not called, so a list set earlier is not replaced by an empty
  // one.
  if (!ids.empty()) velk_session_set_sync_list(session, ids.data(), static_cast<int>(ids.size()));
  info("[applyGroupSyncList] updated: master={}, selectedCount={}, syncCount={}, unavailableCount={}",
       config_.padCode, batch.podIdList.size(), ids.size(), unavailable.size());
}

void VelksdkClient::onMessage(const std::string& message) {
  const int64_t count = ++messageCount_;
  const int64_t now = static_cast<int64_t>(diagnostics::monotonicMs());
  // Lets one message per 30 seconds into diagnostics. A message at 1000 ms moves the due time to
  // 31000, so one at 20000 is only counted. The exchange lets a single thread win when several
  // find the time due.
  int64_t due = nextMessageRecordMs_.load();
  if (now >= due && nextMessageRecordMs_.compare_exchange_strong(due, now + 30000))
    diagnostics::record("velk_data_messages", this, static_cast<uint64_t>(count), message.size());
  // Clipboard and input texts ride here: log the size only.
  debug("VelksdkClient::OnMessage padCode={} size={}", config_.padCode, message.size());
  Json::Value root;
  if (!parseObject(message, root) || !root["key"].isString()) return;
  const std::string key = root["key"].asString();
  if (key == "refreshUiType" && !root["data"].isString()) return;
  SessionObserver* observer = observer_;
  try {
    // Answered by asking the phone for its input state, through the normal sendMessage routing.
    // This and the screen refresh come before the observer check, so they work with no observer
    // set.
    if (key == "initialized") {
      sendMessage("{\"touchType\":\"inputState\"}", false);
      return;
    }
    if (key == "refreshUiType") {
      handleScreenRefresh(root["data"].asString());
      return;
    }
    Json::Value data;
    // The data field is JSON text in a string, so it takes its own parse. The callBack types below
    // carry a third layer inside that.
    if (!parseObject(root["data"].asString(), data)) return;
    if (!observer) return;
    if (key == "clipboard") {
      observer->onClipboardMessage(data["content"].asString());
    } else if (key == "inputState") {
      observer->onImeInputState(data["isOpen"].asBool(), data["imeOptions"].asInt());
    } else if (key == "videoAndAudioControl") {
      observer->onCameraChanged(data["isFront"].asBool(), data["isOpen"].asBool());
      observer->onMicrophoneChanged(data["isOpen"].asBool());
    } else if (key == "videoControl") {
      observer->onCameraChanged(data["isFront"].asBool(), data["isOpen"].asBool());
    } else if (key == "audioControl") {
      observer->onMicrophoneChanged(data["isOpen"].asBool());
    } else if (key == "inputAdb") {
      observer->onAdbCommandResult(data["content"].asString());
    } else if (key == "callBack") {
      const std::string type = data["type"].asString();
      if (type == "startVideoInjection" || type == "stopVideoInjection") {
        Json::Value inner;
        if (!parseObject(data["data"].asString(), inner)) return;
        // The code is read as text and converted: "12" gives 12, while empty or non-numeric text
        // gives 0.
        const int code = static_cast<int>(std::strtol(inner["code"].asString().c_str(), nullptr, 10));
        observer->onInjectVideoStreamResult(type == "startVideoInjection" ? "start" : "stop",
                                            inner["isSuccess"].asBool(), code, inner["content"].asString());
      } else if (type == "injectionVideoStats") {
        Json::Value inner;
        if (!parseObject(data["data"].asString(), inner)) return;
        observer->onInjectVideoStats(inner["path"].asString());
      }
    }
  } catch (const std::exception& failure) {
    warn("VelksdkClient::OnMessage dropped a message: {}", failure.what());
  }
}

// Accepts a refresh only when width and height are positive integers and isVertical is a boolean;
// otherwise the stored screen stays as it was.
void VelksdkClient::handleScreenRefresh(const std::string& text) {
  Json::Value data;
  if (!parseObject(text, data) || !data["width"].isInt() || !data["height"].isInt() || !data["isVertical"].isBool())
    return;
  const int width = data["width"].asInt();
  const int height = data["height"].asInt();
  if (width <= 0 || height <= 0) return;
  const bool vertical = data["isVertical"].asBool();
  const int last = remoteRotation_;
  // Must be worked out before the new size is stored, since it describes the previous screen:
  // wider than tall, yet at rotation 0 or 180.
  const bool wasWidePortraitBuffer = remoteWidth_ > remoteHeight_ && remoteHeight_ > 0 && (last == 0 || last == 180);
  int rotation;
  // An upright screen keeps 180 and otherwise becomes 0. A sideways one keeps 90 or 270, and also
  // keeps 0 or 180 if the earlier buffer was already wide: 1920x1080 at 0 stays 0, while 720x1280
  // at 0 becomes 90.
  if (vertical) {
    rotation = last == 180 ? 180 : 0;
  } else if (last == 90 || last == 270 || wasWidePortraitBuffer) {
    rotation = last;
  } else {
    rotation = 90;
  }
  remoteWidth_ = width;
  remoteHeight_ = height;
  remoteRotation_ = rotation;
  info("Received remote screen config (refreshUiType): {}x{}, isVertical={}, rotation={}, lastRotation={}, "
       "wasWidePortraitBuffer={}",
       width, height, vertical, rotation, last, wasWidePortraitBuffer);
  if (SessionObserver* observer = observer_) observer->onScreenChange(width, height, rotation);
}

}  // namespace corvane
