/*
 * Sends messages over the session's data channels, opens custom channels and controls playback of
 * remote media. Key, mouse and ack messages must pass CheckReadyForSends, while cloud device
 * messages and new channels need only datachannel_mgr_. ScheduleFpsRestore gives the boost
 * strategy callbacks that later send the restored video profile through the same ack path.
 */
#include <json/value.h>

#include "core/datachannel/message_builder.h"
#include "core/datachannel/send_callback.h"
#include "core/session/session_core.h"
#include "logger/log_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

// Acknowledged messages carry typed and pasted text: their type and size only.
std::string Describe(const std::string& msg) {
  // Text that cannot be parsed, or has no string type, is logged with "?" as its type: 20
  // malformed bytes give "type=? size=20".
  Json::Value parsed;
  std::string type = "?";
  if (JsonReader::Parse(msg, &parsed) && parsed.isObject() &&
      parsed["type"].isString()) {
    type = parsed["type"].asString();
  }
  return "type=" + type + " size=" + std::to_string(msg.size());
}

}  // namespace

// Both conditions are needed, because the state can be CONNECTED before the data channels are
// open.
bool SessionCore::ReadyForSends() const { return state_ == CONNECTED && data_channels_opened_; }

bool SessionCore::CheckReadyForSends(const char* operation) const {
  // Checked first, so that after a true result the callers can use datachannel_mgr_ without a test
  // of their own.
  if (!datachannel_mgr_) {
    LogUtils::e(log_tag_, std::string(operation) + ": datachannel_mgr_ is null");
    return false;
  }
  if (!ReadyForSends()) {
    LogUtils::w(log_tag_, std::string(operation) + ": not ready, state=" + StateName(state_) +
                              " data_channels_opened=" + (data_channels_opened_ ? "1" : "0"));
    return false;
  }
  return true;
}

void SessionCore::SendKmMessage(const std::string& msg) {
  // The method returns nothing, so a message dropped here shows only in the log; it is not queued
  // for later.
  if (!CheckReadyForSends("SendKmMessage")) return;
  datachannel_mgr_->SendKeyMouseMessage(msg);
}

void SessionCore::SendAckMessage(const std::string& msg) {
  if (!CheckReadyForSends("SendAckMessage")) return;
  const bool ok = datachannel_mgr_->SendAckMessageWithCallback(
      msg, std::make_shared<DefaultSendCallback>(session_id_), 1, {});
  const std::string line = std::string("[SEND_ACK] ") + (ok ? "ok" : "failed") + " " + Describe(msg);
  LogUtils::i(log_tag_, line);
  ReportLog(line);
}

void SessionCore::SendAckMessage(const std::string& msg, const std::vector<std::string>& instanceIds) {
  if (!CheckReadyForSends("SendAckMessage")) return;
  std::vector<std::string> ids = instanceIds;
  // In a multi-stream session an empty list means all instances the session was opened with. In
  // other sessions it is passed on empty.
  if (ids.empty() && AccessType() == MULTI_STREAM) ids = access_params_->instance_ids;
  const bool ok = datachannel_mgr_->SendAckMessage(msg, ids);
  const std::string line = std::string("[SEND_ACK] ") + (ok ? "ok" : "failed") + " " + Describe(msg) +
                           " user_list=" + StringUtil::Join(ids, ",");
  LogUtils::i(log_tag_, line);
  ReportLog(line);
}

bool SessionCore::SendCloudDeviceMessage(const std::string& msg) {
  if (!datachannel_mgr_) {
    LogUtils::e(log_tag_, "SendCloudDeviceMessage: datachannel_mgr_ is null, " + Describe(msg));
    return false;
  }
  // There is no check of the session state here, so the message can go out before the session is
  // ready; the result tells the caller whether the channel took it.
  const bool ok = datachannel_mgr_->SendToChannel("cloud_device", msg);
  if (!ok) LogUtils::w(log_tag_, "SendCloudDeviceMessage failed, " + Describe(msg));
  return ok;
}

std::shared_ptr<CustomDataChannel> SessionCore::CreateCustomDataChannel(
    int port, std::shared_ptr<CustomDataChannel::Observer> observer, const std::string& type) {
  if (!datachannel_mgr_) {
    LogUtils::e(log_tag_, "CreateCustomDataChannel() datachannel_mgr_ is null");
    // Callers must test for nullptr, which is also how CreateDataChannelWithLabel reports a
    // missing manager.
    return nullptr;
  }
  LogUtils::i(log_tag_, "CreateCustomDataChannel() port=" + std::to_string(port) + " type:" + type);
  return datachannel_mgr_->CreateCustomChannel(port, std::move(observer), type);
}

std::shared_ptr<CustomDataChannel> SessionCore::CreateDataChannelWithLabel(
    const std::string& label, std::shared_ptr<CustomDataChannel::Observer> observer) {
  if (!datachannel_mgr_) {
    LogUtils::e(log_tag_, "CreateDataChannelWithLabel() datachannel_mgr_ is null");
    return nullptr;
  }
  LogUtils::i(log_tag_, "CreateDataChannelWithLabel() label=" + label);
  return datachannel_mgr_->CreateLabeledChannel(label, std::move(observer));
}

void SessionCore::SetRemoteVideoFrameObserver(std::shared_ptr<VideoFrameObserver> observer) {
  // The old observer is detached from client_ before its pointer is dropped, so frames stop going
  // to it first. Passing null only detaches. Without a client_ the new observer is just stored.
  if (video_frame_observer_) {
    if (client_) client_->SetVideoObserver(nullptr);
    video_frame_observer_.reset();
  }
  if (observer) {
    video_frame_observer_ = std::move(observer);
    if (client_) client_->SetVideoObserver(video_frame_observer_);
  }
}

bool SessionCore::SetRemoteAudioPlaybackEnabled(bool enabled) {
  if (!client_) {
    LogUtils::e(log_tag_, "SetRemoteAudioPlaybackEnabled: client_ is null");
    return false;
  }
  return client_->SetRemoteAudioPlaybackEnabled(enabled);
}

bool SessionCore::IsRemoteAudioPlaybackEnabled() const {
  return client_ && client_->IsRemoteAudioPlaybackEnabled();
}

void SessionCore::ScheduleFpsRestore() {
  // With no boosted rate in force there is nothing to restore.
  if (!fps_boost_ || fps_boost_->BoostedFps() <= 0) return;
  // The callbacks run later and hold the session weakly. A strong pointer would form a cycle,
  // since the session holds fps_boost_ and that would hold the session.
  std::weak_ptr<SessionCore> weak = weak_self_;
  fps_boost_->ScheduleRestore(
      [weak](int fps, const std::vector<std::string>& ids) {
        auto self = weak.lock();
        // Tested again because the session or its strategy may be gone by the time the callback
        // runs.
        if (!self || !self->fps_boost_) return;
        const FpsBoostStrategy& boost = *self->fps_boost_;
        // Bitrates and size are read now, not when the restore was scheduled. SendAckMessage makes
        // its own ready check, so the profile is dropped if the session has left the connected
        // state.
        self->SendAckMessage(MessageBuilder::BuildSetRemoteVideoProfileMessage(
                                 fps, boost.MinBitrate(), boost.MaxBitrate(), boost.VideoWidth(), boost.VideoHeight()),
                             ids);
        self->ReportLog("FpsBoostStrategy: restored fps=" + std::to_string(fps) +
                        ", minBitrate=" + std::to_string(boost.MinBitrate()) +
                        ", maxBitrate=" + std::to_string(boost.MaxBitrate()) +
                        ", video_width=" + std::to_string(boost.VideoWidth()) +
                        ", video_height=" + std::to_string(boost.VideoHeight()));
      },
      [weak] {
        auto self = weak.lock();
        if (!self) return std::vector<std::string>();
        // The same lock that guards the mapper in ReportLaunchSummary.
        std::lock_guard<std::mutex> lock(self->switch_mutex_);
        return self->ssrc_mapper_.GetAllInstanceIds();
      },
      [weak] {
        auto self = weak.lock();
        // The same test as ReadyForSends(); a session that no longer exists counts as not ready.
        return self && self->state_ == CONNECTED && self->data_channels_opened_;
      });
}

}  // namespace velksdk
