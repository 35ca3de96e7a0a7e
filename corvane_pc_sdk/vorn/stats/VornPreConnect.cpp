/*
 * Writes the time spent before the effective start of the first round and divides it into named
 * steps. It first settles the beginning p and the token span, with batch mode replacing both when
 * its signing times are usable, then offers each step to Steps, which keeps those that fit between
 * p and t0. Steps may overlap or be missing.
 */
#include "VornPreConnect.h"

#include <algorithm>
#include <utility>

namespace corvane::vornstats {
namespace {

using Span = std::pair<int64_t, int64_t>;

class Steps {
 public:
  Steps(int64_t start, int64_t end) : p_(start), t0_(end) {}

  void add(const char* name, int64_t from, int64_t to) {
    // A step that began before p_ is clipped: with p_ 1000, 900 to 1200 becomes [0, 200]. One that
    // ends at p_ after an earlier start is dropped, as nothing of it would remain.
    if (from < 1 || to < from || to < p_ || to > t0_ || (to == p_ && from < p_)) return;
    Json::Value step(Json::arrayValue);
    step.append(Json::Int64(std::max(from, p_) - p_));
    step.append(Json::Int64(to - p_));
    steps_[name] = step;
  }
  const Json::Value& value() const { return steps_; }

 private:
  int64_t p_;
  int64_t t0_;
  Json::Value steps_{Json::objectValue};
};

}  // namespace

void writePreConnect(const VornConnectStats::Round& r, bool prewarmed, int64_t& t0, Json::Value& record) {
  const bool seen = r.firstFrameSeen();
  int64_t p = r.pullRequestedAtMs;
  if (r.cloudCredentialMs >= 0) record["cloud_credential_ms"] = Json::Int64(r.cloudCredentialMs);
  if (r.tokenSignMs >= 0) {
    record["rtc_token_sign_ms"] = Json::Int64(r.tokenSignMs);
    record["rtc_token_sign_mode"] = "on_demand";
  }
  Span token{r.tokenSignStartedAtMs, r.tokenSignEndedAtMs};
  int64_t queueStart = 0;

  if (r.batchMode) {
    const int64_t demand = seen ? r.firstFrame->previewDemandAtMs : r.previewDemandAtMs;
    const auto& signing = r.previewSigning;
    if (demand >= 1 && signing.endMs >= 1 && (!seen || r.firstFrame->wallMs >= demand)) {
      // Signing time before the demand is not charged: demand 500 and signing 300 to 800 give 300
      // ms.
      const int64_t held = std::max(signing.startMs, demand);
      p = signing.preloaded ? held : demand;
      record["cloud_credential_preloaded"] = true;
      if (demand < signing.endMs) {
        record["rtc_token_sign_ms"] = Json::Int64(signing.endMs - held);
        record["rtc_token_sign_mode"] = signing.preloaded ? "single_reissue" : "batch_wait";
      } else {
        record["rtc_token_sign_mode"] = "preloaded";
      }
      queueStart = signing.recordedAtMs;
      // Keeps the span from turning negative; the caller sees the moved start.
      if (seen) t0 = std::max(t0, p);
      token = {signing.startMs, signing.endMs};
    }
  }

  if (p <= 0 || t0 < p) return;
  record["pre_connect_ms"] = Json::Int64(t0 - p);
  Steps steps(p, t0);
  const int64_t credentialAt = r.cloudCredentialStartedAtMs;
  if (credentialAt > 0 && t0 >= credentialAt && r.cloudCredentialMs >= 0 && t0 - credentialAt >= r.cloudCredentialMs &&
      !record.isMember("cloud_credential_preloaded")) {
    steps.add("cloud_credential", credentialAt, credentialAt + r.cloudCredentialMs);
  }
  if (!(r.batchMode && p >= token.second)) steps.add("rtc_token_sign", token.first, token.second);
  steps.add("connection_queue", queueStart, r.accessInfoAtMs);
  const int64_t initFrom = (!r.batchMode && token.second > 0) ? token.second : r.accessInfoAtMs;
  const int64_t s = r.roundStartMs;
  steps.add("sdk_initialization", initFrom, s);
  if (prewarmed) {
    steps.add("prewarm_offer", s, r.offerSentAtMs);
    // Each step needs its starting event to lie within this round, so unset zeros and older times
    // are skipped.
    if (r.offerSentAtMs >= s) steps.add("prewarm_signaling", r.offerSentAtMs, r.answerAtMs);
    if (r.answerAtMs >= s) steps.add("prewarm_dc", r.answerAtMs, r.dcOpenAtMs);
    if (r.dcOpenAtMs >= s) steps.add("subscription_wait", r.dcOpenAtMs, r.videoDemandAtMs);
  }
  if (!steps.value().empty()) record["pre_connect_steps"] = steps.value();
}

}  // namespace corvane::vornstats
