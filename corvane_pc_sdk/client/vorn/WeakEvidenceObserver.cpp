/*
 * Filters data channel messages in steps, from size and channel to envelope and payload type, and
 * hands those that pass to the leg.
 */
#include "client/vorn/WeakEvidenceObserver.h"

#include <json/json.h>

#include "client/vorn/VornRtcClient.h"
#include "core/engine/JsonRead.h"
#include "vorn/VornMessages.h"

namespace corvane {

void WeakEvidenceObserver::onMessage(const rtc::DataBuffer& buffer) {
  if (buffer.binary || buffer.data.size() > 8192) return;
  auto leg = leg_.lock();
  if (!leg || !leg->isWeakEvidenceChannel(channel_)) return;
  std::string kind, payload, from;
  if (!VornParseInbound(buffer.data, kind, payload, from) || kind != "user" || from != "sfu") return;
  Json::Value parsed;
  if (!parseJson(payload, parsed, JsonReadRules{32}) || !parsed.isObject()) return;
  if (parsed.get("type", "") != "__rtc_weak_v1" || parsed.get("op", "") != "evidence") return;
  // The leg gets the whole buffer, envelope included, not the parsed payload.
  leg->onMessage(buffer);
}

}  // namespace corvane
