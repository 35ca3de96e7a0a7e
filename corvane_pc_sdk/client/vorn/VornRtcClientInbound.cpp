// Frames the edge and the room's members send the leg, and the phone's own
// payloads dispatched by key.
#include <json/json.h>

#include "client/vorn/VornClock.h"
#include "client/vorn/VornInboundDiagnostics.h"
#include "client/vorn/VornRtcClient.h"
#include "corvane/GroupControl.h"
#include "vorn/stats/VornConnectReporter.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "vorn/VornMessages.h"
#include "vorn/weaknet/Runtime.h"

namespace corvane {
namespace {

// A leg's frames and payloads nest a few levels at most.
bool parseFrame(const std::string& text, Json::Value& out) { return parseJson(text, out, JsonReadRules{32}); }

// A missing key or a value of another type gives an empty string, so callers need no type check
// unless empty and absent must differ.
std::string stringOf(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

// Index into remoteTrackState_; -1 stands for any other track and must be tested before use.
int tierIndex(const std::string& track) { return track == "big" ? 0 : track == "small" ? 1 : track == "weak" ? 2 : -1; }

// Frames whose kind changes the leg's life come from the edge itself, never from a room member.
bool fromEdge(const std::string& from) { return from.empty() || from == "sfu"; }

}  // namespace

// Entry point for the control channel. The time is stamped before parsing, so even a malformed
// frame counts as a sign of life. Nothing may be thrown back into the WebRTC callback, hence the
// two catches.
void VornRtcClient::onMessage(const rtc::DataBuffer& buffer) {
  lastInboundWallMs_ = vornWallMs();
  try {
    handleInbound(buffer.data);
  } catch (const std::exception& e) {
    warn("VORN DC IN dropped (malformed): {}", e.what());
  } catch (...) {
    warn("VORN DC IN dropped (unknown malformed frame)");
  }
}

// Sorts a frame by kind. The order matters: acknowledgements first, then the data-only leg, the
// weak-network messages, the leg's own echoes, and the general kinds last. Whatever changes the
// leg's life is posted to the task thread.
void VornRtcClient::handleInbound(const std::string& raw) {
  std::string kind, payload, from;
  if (!VornParseInbound(raw, kind, payload, from)) {
    info("VORN DC IN UNPARSED pad={} len={}", pad(), raw.size());
    return;
  }
  if (kind == "rtcReportAck") {
    Json::Value ack;
    if (parseFrame(payload, ack) && ack.isObject() && ack["seq"].isUInt()) {
      const uint32_t seq = ack["seq"].asUInt();
      // The round is read now and not in the posted task, so an acknowledgement is matched with
      // the round in which it arrived.
      const int64_t round = roundStartWallMs_;
      post([seq, round](VornRtcClient& self) { self.reporter()->onReportAck(seq, round); });
    }
    return;
  }
  Json::Value frame;
  const bool whole = parseFrame(raw, frame) && frame.isObject();
  // A data-only leg keeps just the group's roster and readiness; every other kind ends here,
  // without being dispatched.
  if (dataOnly_) {
    if (!whole) return;
    if (kind == "groupRoster") {
      const Json::Value& ready = frame["ready"];
      const std::string revision = stringOf(frame, "revision");
      // Rosters under a "target:" revision answer the passing selections of
      // sendScopedGroupInputTo. Storing one would replace the group's roster with a single member.
      if (!frame["revision"].isString() || !ready.isArray() || revision.rfind("target:", 0) == 0) return;
      GroupRoster roster{revision, {}, vornSteadyMs()};
      for (const auto& member : ready) {
        // One entry that is not a string drops the whole frame, and the previous roster stays in
        // place.
        if (!member.isString()) return;
        roster.members.insert(member.asString());
      }
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        groupRoster_ = std::move(roster);
      }
      // Called after the mutex is released: groupRoster() takes the same one, so a call back into
      // it from here would otherwise deadlock.
      GroupControl::instance()->refreshVornReadiness(false);
    } else if (kind == "roomMetrics") {
      const Json::Value& ready = frame["group_ready"];
      // Starts out empty and is stored even if the fields are missing or of the wrong type, so an
      // outdated readiness does not outlive a frame without one.
      GroupReadiness readiness;
      if (ready.isObject() && ready["count"].isUInt() && ready["members_hash"].isString())
        readiness = GroupReadiness{ready["count"].asUInt(), ready["members_hash"].asString(), vornSteadyMs()};
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        groupReadiness_ = readiness;
      }
      GroupControl::instance()->refreshVornReadiness(false);
    }
    return;
  }
  // The text search spares ordinary input the parse. A payload that merely contains the marker but
  // has another type goes on as a normal frame.
  if (kind == "user" && payload.find("__rtc_weak_v1") != std::string::npos) {
    Json::Value weak;
    if (parseFrame(payload, weak) && weak.isObject() && stringOf(weak, "type") == "__rtc_weak_v1") {
      const int64_t round = roundStartWallMs_;
      // By the time the task runs the leg may have stopped or begun a new round; evidence of an
      // old round must not reach the new round's runtime.
      post([from, weak, round](VornRtcClient& self) {
        if (self.stopped_ || self.roundStartWallMs_ != round || !self.weakRuntime_) return;
        self.weakRuntime_->handle(from, weak, static_cast<uint64_t>(vornSteadyMs()));
      });
      return;
    }
  }
  // The room sends the leg's own frames back; handling them would make it react to itself.
  if ((kind == "user" || kind == "broadcast") && !from.empty() && from == senderId()) return;
  const bool quiet = kind == "trackState" || kind == "memberJoin" || kind == "roomMetrics" || kind == "memberLeave" ||
                     (kind == "broadcast" && payload.find("__rtc_session_stats") != std::string::npos);
  if (!quiet) debug("VORN DC IN: kind={} from={} len={}", kind, from, raw.size());

  if (kind == "user" || kind == "broadcast") {
    // Session statistics of members are not phone payloads, so they end before the dispatch.
    if (payload.find("__rtc_session_stats") != std::string::npos) return;
    const std::string line = VornInboundDiagnostics::process().broadcastLine(pad(), raw, from, vornWallMs());
    if (!line.empty()) info("{}", line);
    if (!payload.empty()) dispatchVornPayload(payload, from);
  } else if (kind == "banned") {
    // Members share the room with the edge, so a member's frame with this kind must not be able to
    // end the leg.
    if (!fromEdge(from)) return;
    error("VornRtcClient banned: kind={} len={}", kind, raw.size());
    // The flag is set at once on this thread, while terminate has to wait its turn on the task
    // thread.
    banned_ = true;
    post([](VornRtcClient& self) { self.terminate(-2, "banned"); });
  } else if (kind == "publisherStopped") {
    // The exchange lets only the first such frame through. The sender is tested before it, so a
    // member's frame does not use up that one chance.
    if (!fromEdge(from) || publisherStopped_.exchange(true)) return;
    // The leg is stopped before the observer and the callback are told, so they find it already
    // stopped.
    post([](VornRtcClient& self) {
      self.stop();
      if (SessionObserver* observer = self.sessionObserver_) observer->onClose();
      if (self.failureCallback_) self.failureCallback_(0, "publisher stopped");
    });
  } else if (kind == "publisherReplaced") {
    if (!fromEdge(from)) return;
    warn("VornRtcClient publisher replaced: len={}", raw.size());
    // Another publisher has taken over, so local capture ends, while the leg itself stays
    // connected to receive.
    post([](VornRtcClient& self) {
      self.stopMicCaptureInternal(false);
      self.stopCameraCaptureInternal(true);
    });
  } else if (kind == "mediaState") {
    debug("VornRtcClient mediaState from={} len={}", from, payload.size());
  } else if (kind == "trackState") {
    // Only the receive direction is recorded. Track "small" with active true sets entry 1 to 1; a
    // missing or non-boolean active counts as 0.
    const int index = whole ? tierIndex(stringOf(frame, "track")) : -1;
    if (index >= 0 && stringOf(frame, "dir") == "recv")
      remoteTrackState_[index] = frame["active"].isBool() && frame["active"].asBool() ? 1 : 0;
    const std::string line = VornInboundDiagnostics::process().trackStateLine(pad(), raw);
    if (!line.empty()) info("{}", line);
  } else if (kind == "roomMetrics") {
    // A plain text search for the compact form of the field. If neither text is present, the last
    // known value stays.
    if (raw.find("\"publisher_present\":true") != std::string::npos)
      remotePublisherPresent_ = 1;
    else if (raw.find("\"publisher_present\":false") != std::string::npos)
      remotePublisherPresent_ = 0;
  } else if (kind != "memberJoin" && kind != "memberLeave") {
    debug("VornRtcClient kind={} from={}", kind, from);
  }
}

// Keeps a bad payload from going further: the conversions and the number parsing below throw on
// unexpected types, and the payload is then dropped with a warning.
void VornRtcClient::dispatchVornPayload(const std::string& payload, const std::string& from) {
  try {
    dispatchVornPayloadImpl(payload, from);
  } catch (const std::exception& e) {
    warn("VORN payload dropped (malformed): {}", e.what());
  } catch (...) {
    warn("VORN payload dropped (unknown malformed frame)");
  }
}

void VornRtcClient::dispatchVornPayloadImpl(const std::string& payload, const std::string& from) {
  Json::Value message;
  if (!parseJson(payload, message)) return;
  // Caught in dispatchVornPayload, which logs it; text that is not JSON at all is dropped above
  // without a warning.
  if (!message.isObject()) throw std::runtime_error("payload is not an object");
  const std::string key = message.get("key", "").asString();
  debug("VORN payload key={} len={}", key, payload.size());
  if (key.empty()) return;
  // The data field is itself JSON packed in a string, so it is parsed a second time. callBack does
  // this in its own branch.
  const std::string dataText = message.get("data", "").asString();
  Json::Value data;
  if (key != "callBack" && !parseFrame(dataText, data)) return;
  SessionObserver* observer = sessionObserver_;
  // Only the phone itself (its member id in its own room is the pad code)
  // speaks for the phone: every key here is the phone's.
  if (from != pad()) {
    debug("VORN payload key={} from a member that is not the phone, dropped", key);
    return;
  }
  if (key == "clipboard") {
    if (observer) observer->onClipboardMessage(data.get("content", "").asString());
  } else if (key == "refreshUiType") {
    const int width = data.get("width", 0).asInt();
    const int height = data.get("height", 0).asInt();
    const bool vertical = data.get("isVertical", false).asBool();
    const int naturalWidth = data.get("naturalWidth", 0).asInt();
    const int naturalHeight = data.get("naturalHeight", 0).asInt();
    remoteWidth_ = width;
    remoteHeight_ = height;
    remoteRotation_ = vertical ? 0 : 270;
    // A natural size below 1 counts as not reported: width 1080 with naturalWidth 0 gives 1080.
    remoteNaturalWidth_ = naturalWidth < 1 ? width : naturalWidth;
    remoteNaturalHeight_ = naturalHeight < 1 ? height : naturalHeight;
    // Only ever set here: a later message without the field does not take the support back.
    if (data.get("gestureBatch", false).asBool()) gestureBatchSupported_ = true;
    // The observer gets the size as shown. 1080 x 1920 is passed on unchanged with 0 if vertical,
    // and as 1920 x 1080 with 90 if not.
    if (observer) {
      if (vertical)
        observer->onScreenChange(width, height, 0);
      else
        observer->onScreenChange(height, width, 90);
    }
  } else if (key == "inputState") {
    if (observer) observer->onImeInputState(data.get("isOpen", false).asBool(), data.get("imeOptions", 0).asInt());
  } else if (key == "videoAndAudioControl") {
    const bool open = data.get("isOpen", false).asBool();
    auto* config = ConfigUtil::instance();
    // The user's setting can refuse only an opening; a request to close always goes through. A
    // refused one does not reach the observer either.
    if (open && !config->phoneCameraAllowed()) {
      info("VORN phone camera request refused by the user's setting pad={}", pad());
      return;
    }
    if (observer) observer->onCameraChanged(data.get("isFront", false).asBool(), open);
    if (open) {
      startCameraCapture(userCameraId(), false);
      // The microphone has a setting of its own, so the camera may start without it.
      if (config->phoneMicrophoneAllowed()) startMicCapture(userMicrophoneId(), false);
    } else {
      stopCameraCapture(false);
      stopMicCapture(false);
    }
  } else if (key == "audioControl" || key == "audioOnly") {
    const bool open = data.get("isOpen", false).asBool();
    if (open && !ConfigUtil::instance()->phoneMicrophoneAllowed()) {
      info("VORN phone microphone request refused by the user's setting pad={}", pad());
      return;
    }
    if (observer) observer->onMicrophoneChanged(open);
    if (open) {
      startMicCapture(userMicrophoneId(), false);
    } else {
      // A running camera keeps the microphone on, since the combined request starts both. The
      // check is posted so that it runs in order with the other capture work, and the lock covers
      // only the read, not the stop.
      post([](VornRtcClient& self) {
        bool camera;
        {
          std::lock_guard<std::mutex> lock(self.captureMutex_);
          camera = self.cameraCaptured_;
        }
        if (!camera) self.stopMicCaptureInternal(false);
      });
    }
  } else if (key == "callBack") {
    Json::Value callBack;
    if (!parseFrame(dataText, callBack) || !callBack.isObject()) return;
    const std::string type = callBack.get("type", "").asString();
    const std::string inner = callBack.get("data", "").asString();
    Json::Value result;
    // Results of the injection types must be JSON objects. The adb result is passed on as raw
    // text, so a failed parse does not stop it.
    const bool parsed = parseFrame(inner, result) && result.isObject();
    if (!observer) return;
    if ((type == "startVideoInjection" || type == "stopVideoInjection") && parsed) {
      // An empty or non-numeric code makes stoi throw, so the observer is not called and
      // dispatchVornPayload logs the drop.
      const int code = std::stoi(result.get("code", "").asString());
      observer->onInjectVideoStreamResult(type == "startVideoInjection" ? "start" : "stop",
                                          result.get("isSuccess", false).asBool(), code,
                                          result.get("content", "").asString());
    } else if (type == "injectionVideoStats" && parsed) {
      observer->onInjectVideoStats(result.get("path", "").asString());
    } else if (type == "inputAdbResult") {
      observer->onAdbCommandResult(inner);
    }
  }
}

}  // namespace corvane
