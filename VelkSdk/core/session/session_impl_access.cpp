/*
 * Turns the session's access, group, streaming and device commands into work for SessionCore. The
 * entry points that take raw pointers check them for null, then copy the text into strings or a
 * finished message before handing over, so a posted task does not refer to the caller's arrays.
 * The access variants meet in AccessInternal, which settles the instance order, gathers tokens and
 * addresses from AccessInfoManager and gives the core one AccessParams. The other commands build a
 * message and differ mainly in route: SendCloudDeviceMessage, SendAckMessage with a list of
 * instance ids, or SendAck.
 */
#include "core/biz/access_info_manager.h"
#include "core/datachannel/message_builder.h"
#include "core/session/session_core.h"
#include "core/session/session_impl.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

// Puts the wanted instances first, in the order of defaults, and the rest after them in their
// original order, so ordered is a permutation of instanceIds. A default that matches nothing, or
// is repeated more often than it occurs, lands in ignored. With instanceIds {a, b, c} and defaults
// {c, x, c}, ordered is {c, a, b} and ignored is {x, c}.
DefaultStreamingOrder BuildDefaultStreamingOrder(const std::vector<std::string>& instanceIds,
                                                 const std::vector<std::string>& defaults) {
  DefaultStreamingOrder order;
  order.ordered.reserve(instanceIds.size());
  // Tracks positions, not ids, so an id listed twice in instanceIds can be claimed twice and
  // neither entry is lost.
  std::vector<bool> used(instanceIds.size(), false);
  for (const auto& wanted : defaults) {
    bool found = false;
    for (size_t i = 0; i < instanceIds.size(); ++i) {
      if (used[i] || instanceIds[i] != wanted) continue;
      used[i] = true;
      order.ordered.push_back(instanceIds[i]);
      found = true;
      break;
    }
    if (!found) order.ignored.push_back(wanted);
  }
  // Appends what no default claimed; skipping used positions keeps an instance from appearing
  // twice.
  for (size_t i = 0; i < instanceIds.size(); ++i) {
    if (!used[i]) order.ordered.push_back(instanceIds[i]);
  }
  return order;
}

// A SINGLE access still accepts a list: tokens are fetched for the whole list, but the address and
// proxy info come from the first id alone.
void SessionImpl::Access(const char** instanceIds, int length) {
  AccessInternal(instanceIds, length, SINGLE, {});
}

void SessionImpl::AccessGroupControl(const char** instanceIds, int length) {
  AccessInternal(instanceIds, length, GROUP, {});
}

// Without defaults the caller's order stands, so the first id given is the primary one.
void SessionImpl::AccessMultiStream(const char** instanceIds, int length) {
  AccessInternal(instanceIds, length, MULTI_STREAM, {});
}

// An empty defaults list behaves like the overload without it, because reordering needs at least
// one entry.
void SessionImpl::AccessMultiStream(const char** instanceIds, int length,
                                    const std::vector<std::string>& defaultStreamingInstanceIds) {
  AccessInternal(instanceIds, length, MULTI_STREAM, defaultStreamingInstanceIds);
}

// Common path of the access calls. The core is reached only with a valid list and a live manager;
// a failure is logged and nothing is returned to the caller.
void SessionImpl::AccessInternal(const char** instanceIds, int length, int accessType,
                                 const std::vector<std::string>& defaults) {
  if (!instanceIds || length <= 0) {
    LogUtils::e(log_tag_, "AccessInternal failed: instanceIds is null or length <= 0");
    return;
  }
  // Has to run before the vector is built, since making a std::string from a null pointer is
  // undefined behaviour. One null entry rejects the whole request.
  for (int i = 0; i < length; ++i) {
    if (!instanceIds[i]) {
      LogUtils::e(log_tag_, "AccessInternal failed: instanceIds[" + std::to_string(i) + "] is null");
      return;
    }
  }
  std::vector<std::string> ids(instanceIds, instanceIds + length);
  LogUtils::i(log_tag_, std::string("AccessInternal accessType=") + AccessTypeName(accessType) +
                            " instances=" + std::to_string(length));
  LogUtils::d(log_tag_, "AccessInternal instanceIds=[" + StringUtil::Join(ids, ",") + "]");
  // Defaults have a meaning for MULTI_STREAM only; the other types keep the order they were given.
  if (accessType == MULTI_STREAM && !defaults.empty()) {
    DefaultStreamingOrder order = BuildDefaultStreamingOrder(ids, defaults);
    if (!order.ignored.empty()) {
      LogUtils::w(log_tag_,
                  "AccessInternal: defaultStreamingInstanceIds contains ids not in instanceIds (or "
                  "duplicated), ignored=[" +
                      StringUtil::Join(order.ignored, ",") + "]");
    }
    // Ignored holds one entry per default that found no place, so the difference is the number
    // moved to the front: {c, x, c} with ignored {x, c} gives 1.
    const int accepted = static_cast<int>(defaults.size() - order.ignored.size());
    // Without a config the limit is 0, and a limit of 0 or less turns the warning below off.
    const int limit = config_ ? config_->concurrentStreamingInstances : 0;
    // This only warns and does not shorten the list: with 3 accepted and a limit of 2, all ids are
    // still passed on.
    if (limit > 0 && accepted > limit) {
      LogUtils::w(log_tag_, "AccessInternal: defaultStreamingInstanceIds(" +
                                std::to_string(accepted) + ") exceeds concurrentStreamingInstances(" +
                                std::to_string(limit) + "), only the first " +
                                std::to_string(limit) + " will stream");
    }
    // Empties order.ordered, so it must not be read after this. If a default was accepted,
    // ids.front() is now the first of them, which makes it the primary instance below.
    ids = std::move(order.ordered);
    LogUtils::d(log_tag_, "AccessInternal: reordered by defaultStreamingInstanceIds, instanceIds=[" +
                              StringUtil::Join(ids, ",") + "]");
  }
  // The local shared_ptr keeps the manager alive across the lookups that follow, even if its owner
  // lets go meanwhile.
  std::shared_ptr<AccessInfoManager> manager = access_info_manager_.lock();
  if (!manager) {
    LogUtils::e(log_tag_, "AccessInternal failed: accessMgr is null");
    return;
  }
  // front() is valid here: length is above zero and the reordering keeps the number of ids.
  const InstanceAccessInfo primary = manager->getInstanceAccessInfo(ids.front());
  auto params = std::make_shared<AccessParams>(accessType, ids, primary.token);
  params->token_infos = manager->getTokenInfos(ids);
  params->address = primary.webrtcAddress;
  params->edge_proxy_address = manager->edgeProxyAddress();
  // The primary's own access info is filled in only when there is no edge proxy address to use.
  if (params->edge_proxy_address.empty()) {
    params->instance_info = StringUtil::BuildInstanceAccessInfoParam(primary);
  }
  // Group and multi-stream need proxy info for the whole list, while a single access needs it for
  // the first id only.
  if (accessType == GROUP || accessType == MULTI_STREAM) {
    params->instances_info = manager->getProxyInstancesInfo(ids);
  } else {
    params->proxy_instance_info = manager->getProxyInstanceInfo(ids.front());
  }
  // The task moves the contents out of the shared object, so it is good for one run; a second
  // would hand the core emptied params.
  PostToCore("AccessInternal", [params](SessionCore& core) {
    core.Access(std::make_unique<AccessParams>(std::move(*params)));
  });
}

// The proxy info is read now and written into the message, so later changes in the manager do not
// reach a join already posted.
void SessionImpl::JoinGroup(const char** instanceIds, int length) {
  if (!instanceIds || length <= 0) {
    LogUtils::w(log_tag_, "JoinGroup instanceIds is null or length is 0");
    return;
  }
  std::shared_ptr<AccessInfoManager> manager = access_info_manager_.lock();
  if (!manager) {
    LogUtils::e(log_tag_, "JoinGroup failed: accessMgr is null");
    return;
  }
  std::vector<std::string> ids;
  for (int i = 0; i < length; ++i) {
    // A null entry abandons the join as a whole; the ids gathered so far are dropped and nothing
    // is sent.
    if (!instanceIds[i]) {
      LogUtils::e(log_tag_, "JoinGroup failed: instanceIds[" + std::to_string(i) + "] is null");
      return;
    }
    ids.emplace_back(instanceIds[i]);
  }
  std::string message = MessageBuilder::BuildJoinMessage(manager->getProxyInstancesInfo(ids));
  PostToCore("JoinGroup", [message](SessionCore& core) { core.SendCloudDeviceMessage(message); });
}

// The message is built before posting, so instanceId needs to stay valid only for the duration of
// this call.
void SessionImpl::SetMaster(const char* instanceId, bool on) {
  if (!instanceId) {
    LogUtils::e(log_tag_, "SetMaster failed: instanceId is null");
    return;
  }
  std::string message = MessageBuilder::BuildSetMasterMessage(instanceId, on);
  PostToCore("SetMaster", [message](SessionCore& core) { core.SendCloudDeviceMessage(message); });
}

void SessionImpl::SetSyncList(const char** instanceIds, int length) {
  if (!instanceIds || length <= 0) {
    LogUtils::w(log_tag_, "SetSyncList instanceIds is null or length is 0");
    return;
  }
  std::vector<std::string> ids;
  for (int i = 0; i < length; ++i) {
    if (!instanceIds[i]) {
      LogUtils::e(log_tag_, "SetSyncList failed: instanceIds[" + std::to_string(i) + "] is null");
      return;
    }
    ids.emplace_back(instanceIds[i]);
  }
  // Length equals ids.size() here, because a null entry would have returned from the loop above.
  std::string message = MessageBuilder::BuildSetSyncListMessage(ids, length);
  PostToCore("SetSyncList", [message](SessionCore& core) { core.SendCloudDeviceMessage(message); });
}

// The list is passed on unchecked, even when empty. The capture holds its own copy, so the caller
// may change its vector afterwards.
void SessionImpl::SwitchStreamingInstances(const std::vector<std::string>& streamingInstanceIds) {
  PostToCore("SwitchStreamingInstances", [ids = streamingInstanceIds](SessionCore& core) {
    core.SwitchStreamingInstances(ids);
  });
}

namespace {

// Accepts an empty type besides the two names. The comparison is case-sensitive, so "Video" is
// refused.
bool ValidMediaType(const std::string& type) {
  return type.empty() || type == "audio" || type == "video";
}

}  // namespace

// Unlike most commands here, the message is built inside the task, from the captured copy of
// mediaType. The instance list goes to SendAckMessage as given, without a check for empty.
void SessionImpl::PauseStreaming(const std::string& mediaType,
                                 const std::vector<std::string>& instanceIds) {
  if (!ValidMediaType(mediaType)) {
    LogUtils::e(log_tag_, "PauseStreaming() Invalid media_type: " + mediaType +
                              ". Must be one of: audio, video");
    return;
  }
  LogUtils::i(log_tag_, "PauseStreaming() media_type: " + mediaType +
                            ", instanceIds: " + StringUtil::Join(instanceIds, ","));
  PostToCore("PauseStreaming", [mediaType, instanceIds](SessionCore& core) {
    core.SendAckMessage(MessageBuilder::BuildPauseStreamingMessage(mediaType), instanceIds);
  });
}

// Counterpart of PauseStreaming with the same check and route; only the message differs, so keep
// the two in step.
void SessionImpl::ResumeStreaming(const std::string& mediaType,
                                  const std::vector<std::string>& instanceIds) {
  if (!ValidMediaType(mediaType)) {
    LogUtils::e(log_tag_, "ResumeStreaming() Invalid media_type: " + mediaType +
                              ". Must be one of: audio, video");
    return;
  }
  LogUtils::i(log_tag_, "ResumeStreaming() media_type: " + mediaType +
                            ", instanceIds: " + StringUtil::Join(instanceIds, ","));
  PostToCore("ResumeStreaming", [mediaType, instanceIds](SessionCore& core) {
    core.SendAckMessage(MessageBuilder::BuildResumeStreamingMessage(mediaType), instanceIds);
  });
}

// The numbers are not range-checked here and enter the message as given; the task then carries
// just the finished text and the target ids.
void SessionImpl::SetRemoteVideoProfile(int fps, int minBitrate, int maxBitrate, int videoWidth,
                                        int videoHeight,
                                        const std::vector<std::string>& instanceIds) {
  LogUtils::i(log_tag_, "SetRemoteVideoProfile() fps: " + std::to_string(fps) +
                            ", minBitrate: " + std::to_string(minBitrate) +
                            ", maxBitrate: " + std::to_string(maxBitrate) +
                            ", video_width: " + std::to_string(videoWidth) +
                            ", video_height: " + std::to_string(videoHeight) +
                            ", instanceIds: " + StringUtil::Join(instanceIds, ","));
  std::string message = MessageBuilder::BuildSetRemoteVideoProfileMessage(
      fps, minBitrate, maxBitrate, videoWidth, videoHeight);
  PostToCore("SetRemoteVideoProfile", [message, instanceIds](SessionCore& core) {
    core.SendAckMessage(message, instanceIds);
  });
}

void SessionImpl::SetRemoteDesktopResolution(int width, int height) {
  SendAck("SetRemoteDesktopResolution",
          MessageBuilder::BuildSetRemoteDesktopResolutionMessage(width, height));
}

void SessionImpl::RequestStream(const char* instanceId, bool open, const char* level) const {
  // A null level becomes an empty string, which the test below refuses along with unknown names;
  // this also keeps null out of the comparison and the log text.
  const std::string wanted = level ? level : "";
  if (!instanceId || (wanted != "low" && wanted != "normal" && wanted != "high")) {
    LogUtils::e(log_tag_, "RequestStream() Invalid level parameter: " + wanted +
                              ". Must be one of: low, normal, high");
    return;
  }
  std::string message = MessageBuilder::BuildStreamingRequestMessage(instanceId, open, wanted);
  PostToCore("RequestStream", [message](SessionCore& core) { core.SendCloudDeviceMessage(message); });
}

void SessionImpl::SendTransMessage(const char* packageName, const char* message) const {
  if (!packageName || !message) {
    LogUtils::e(log_tag_, "SendTransMessage failed: package name or message is null");
    return;
  }
  std::string text = MessageBuilder::BuildTransMessage(packageName, message);
  PostToCore("SendTransMessage", [text](SessionCore& core) { core.SendCloudDeviceMessage(text); });
}

// Text, input method and cloud-app commands. A null text cannot make a message.

void SessionImpl::RestartCloudApp() {
  SendAck("RestartCloudApp", MessageBuilder::BuildRestartCloudAppMessage());
}

// Only null is stopped; an empty string still produces a message.
void SessionImpl::PasteText(const char* text) {
  if (!text) {
    LogUtils::e(log_tag_, "PasteText failed: text is null");
    return;
  }
  SendAck("PasteText", MessageBuilder::BuildPasteTextMessage(text));
}

void SessionImpl::SwitchIme(const char* ime) {
  if (!ime) {
    LogUtils::e(log_tag_, "SwitchIme failed: ime is null");
    return;
  }
  SendAck("SwitchIme", MessageBuilder::BuildSwitchImeMessage(ime));
}

// The status is not compared with known values here, so non-null text of any kind is put into the
// message.
void SessionImpl::SwitchCamera(const char* status) {
  if (!status) {
    LogUtils::e(log_tag_, "SwitchCamera failed: status is null");
    return;
  }
  SendAck("SwitchCamera", MessageBuilder::BuildSwitchCameraMessage(status));
}

void SessionImpl::SwitchMic(const char* status) {
  if (!status) {
    LogUtils::e(log_tag_, "SwitchMic failed: status is null");
    return;
  }
  SendAck("SwitchMic", MessageBuilder::BuildSwitchMicMessage(status));
}

// Both strings are required; there is no fallback mode when mode is null.
void SessionImpl::InputText(const char* content, const char* mode) {
  if (!content || !mode) {
    LogUtils::e(log_tag_, "InputText failed: content or mode is null");
    return;
  }
  SendAck("InputText", MessageBuilder::BuildInputTextMessage(content, mode));
}

}  // namespace velksdk
