/*
 * Turns the timestamps of one connect round into a JSON record with an outcome, a start time t0
 * and the distance of each milestone from it. capture chooses the outcome and t0 first, because
 * every later helper measures from t0. Separately it holds the process-wide client environment,
 * which is copied into each record.
 */
#include "VornConnectStats.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "VornJson.h"
#include "VornLog.h"
#include "VornPreConnect.h"

namespace corvane {
namespace {

const char* const kSdkVersion = "1.2.0.22";

// Process-wide, swapped whole; readers copy the pointer.
std::shared_ptr<const Json::Value> g_environment = std::make_shared<const Json::Value>(Json::objectValue);

// Counts UTF-8 characters, not bytes, by skipping continuation bytes, which have the form
// 10xxxxxx. A two-byte letter counts once.
size_t characters(const std::string& text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Gives -1 for a milestone before the start, which includes one still at 0; used only for the log
// line.
int64_t since(int64_t milestone, int64_t start) { return milestone >= start ? milestone - start : -1; }

// Written for the first connection only, not after a reconnect. The start offset uses wall time,
// but the elapsed time uses the steady clock, so a clock change does not distort it. Started at
// steady 5000 and fired at 15000, it gives 10000 and "timeout".
void writeTimer(const VornConnectStats::Round& r, int64_t t0, Json::Value& record) {
  const auto& timer = r.firstFrameTimer;
  if (r.reconnectCount != 0 || timer.budgetMs <= 0) return;
  Json::Value out(Json::objectValue);
  out["start_from_connect_ms"] = Json::Int64(timer.wallStartMs - t0);
  out["budget_ms"] = Json::Int64(timer.budgetMs);
  const bool fired = timer.firedSteadyMs > 0;
  // A fired timer takes precedence over a first frame that came later. With neither, end is 0 and
  // both elapsed_ms and result are left out.
  const int64_t end = fired ? timer.firedSteadyMs : (r.firstFrameSeen() ? r.firstFrame->steadyMs : 0);
  if (end > 0 && end >= timer.steadyStartMs) {
    out["elapsed_ms"] = Json::Int64(end - timer.steadyStartMs);
    out["result"] = fired ? "timeout" : "first_frame";
  }
  record["first_frame_timer"] = out;
}

void writeMilestones(const VornConnectStats::Round& r, bool prewarmed, int64_t t0, Json::Value& record) {
  if (r.firstFrameSeen()) record["start_to_first_frame_ms"] = Json::Int64(r.firstFrame->wallMs - t0);
  if (prewarmed && r.videoDemandAtMs == t0) record["first_frame_wait_start_ms"] = 0;
  const std::pair<const char*, int64_t> milestones[] = {{"start_to_offer_ms", r.offerSentAtMs},
                                                        {"start_to_answer_ms", r.answerAtMs},
                                                        {"start_to_dc_open_ms", r.dcOpenAtMs},
                                                        {"start_to_first_paint_ms", r.firstPaintAtMs}};
  // A milestone before t0 is left out instead of written as negative. This is usual for a
  // prewarmed connection, whose offer and answer may precede the demand.
  for (const auto& [name, at] : milestones)
    if (at >= t0) record[name] = Json::Int64(at - t0);
  // The channel time is checked against the round start, not t0, so a channel opened before the
  // demand still counts. A paint ahead of the channel gives 0.
  if (r.firstPaintAtMs >= t0 && r.dcOpenAtMs >= r.roundStartMs)
    record["dc_open_to_first_paint_ms"] = Json::Int64(std::max<int64_t>(r.firstPaintAtMs - r.dcOpenAtMs, 0));
  if (r.offerSentAtMs >= t0 && r.dcOpenAtMs >= t0 && r.dcOpenAtMs >= r.offerSentAtMs)
    record["offer_to_dc_open_ms"] = Json::Int64(r.dcOpenAtMs - r.offerSentAtMs);
}

void logCapture(const VornConnectStats::Round& r, const std::string& outcome, bool prewarmed, int64_t t0) {
  if (r.firstPaintAtMs >= t0) {
    const int64_t wait = r.channelOpenedThisRound() ? std::max<int64_t>(0, r.firstPaintAtMs - r.dcOpenAtMs) : -1;
    vornLog(spdlog::level::info, fmt::format("VORN first paint pad={} paint={} dc={} wait={}", r.padCode,
                                             r.firstPaintAtMs, r.dcOpenAtMs, wait));
  }
  const int64_t total = r.firstFrameSeen() ? r.firstFrame->wallMs - t0 : -1;
  vornLog(spdlog::level::info,
          fmt::format("VORN connect stats pad={} outcome={} prewarmed={} total={}ms offer={} answer={} dcOpen={}",
                      r.padCode, outcome, prewarmed, total, since(r.offerSentAtMs, t0), since(r.answerAtMs, t0),
                      since(r.dcOpenAtMs, t0)));
}

}  // namespace

// Returns without a stored record when the round has no start time, when there is nothing new to
// say, or when the first frame lies before t0. A seen frame always means "ok", even if the timer
// fired before it.
VornConnectStats::Capture VornConnectStats::capture(const Round& r, bool haveRecord) {
  Capture result;
  const int64_t s = r.roundStartMs;
  if (s <= 0) return result;
  const bool seen = r.firstFrameSeen();
  const int64_t ffAt = seen ? r.firstFrame->wallMs : 0;
  bool prewarmed = false;
  std::string outcome;
  if (seen) {
    outcome = "ok";
    // Counts as prewarmed only if the demand came within this round and the frame did not precede
    // it.
    prewarmed = r.videoDemandAtMs >= s && r.prewarmedConnect && ffAt >= r.videoDemandAtMs;
  } else if (r.timerFired() || !haveRecord) {
    outcome = "timeout";
  } else {
    return result;
  }
  // A prewarmed connection is measured from the demand, so idle time is not charged to it. With
  // round start 1000, demand 5000 and frame 5200 the total is 200, not 4200.
  int64_t t0 = prewarmed ? r.videoDemandAtMs : s;

  Json::Value record(Json::objectValue);
  if (r.reconnectCount == 0) vornstats::writePreConnect(r, prewarmed, t0, record);
  if (t0 <= 0 || (seen && ffAt < t0)) return result;

  // After a frame the tier is the frame's own, and is left out when empty; the current tier serves
  // only for a timeout.
  if (!seen) record["tier"] = r.currentTier;
  else if (!r.firstFrame->tier.empty()) record["tier"] = r.firstFrame->tier;
  record["outcome"] = outcome;
  writeTimer(r, t0, record);
  record["access_network"] = accessNetworkName(r.accessNetwork);
  record["client_environment"] = clientEnvironment();
  writeMilestones(r, prewarmed, t0, record);
  logCapture(r, outcome, prewarmed, t0);
  result.stored = true;
  result.record = std::move(record);
  return result;
}

// The code is the index into the table, so 5 gives "wifi_4". Zero and anything out of range give
// "unknown"; the bounds must follow the table's size.
const char* VornConnectStats::accessNetworkName(int code) {
  static const char* const kNames[] = {"unknown", "wifi",   "ethernet", "cellular", "bluetooth",
                                       "wifi_4",  "wifi_5", "wifi_6",   "wifi_7"};
  return code >= 1 && code <= 8 ? kNames[code] : "unknown";
}

// Replaces the whole environment, so a member missing from this call does not survive from an
// earlier one. Values over 128 characters are dropped, not shortened.
void VornConnectStats::setClientEnvironment(const VornClientEnvironment& environment) {
  auto object = std::make_shared<Json::Value>(Json::objectValue);
  const std::pair<const char*, const std::string*> members[] = {{"installation_id", &environment.installation_id},
                                                                {"os_name", &environment.os_name},
                                                                {"os_version", &environment.os_version},
                                                                {"device_model", &environment.device_model}};
  for (const auto& [name, value] : members)
    if (!value->empty() && characters(*value) <= 128) (*object)[name] = *value;
  // The object is filled before it is published and not changed afterwards, so a reader holding
  // the former pointer keeps a complete object.
  std::atomic_store(&g_environment, std::shared_ptr<const Json::Value>(std::move(object)));
}

Json::Value VornConnectStats::clientEnvironment() {
  Json::Value copy = *std::atomic_load(&g_environment);
  copy["sdk_version"] = kSdkVersion;
  return copy;
}

// Null and the empty object both become an empty string, so a caller can test for nothing to send
// without parsing JSON.
std::string VornConnectStats::encodeClientStats(const Json::Value& value) {
  if (value.isNull() || (value.isObject() && value.empty())) return std::string();
  return vornWriteCompact(value);
}

}  // namespace corvane
