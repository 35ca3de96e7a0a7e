// The diagnostic line of a weak statistics sample (VORN_WEAK_DIAGNOSTICS=1).
#include <json/json.h>

#include "client/vorn/VornRtcClient.h"
#include "client/vorn/WeakTrackSink.h"
#include "core/engine/Log.h"
#include "vorn/VornJson.h"
#include "vorn/weaknet/Runtime.h"

namespace corvane {
namespace {

// An absent value leaves its key out, so a reader can tell it from a real zero.
template <class T>
void putOptional(Json::Value& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

Json::Value evidenceObject(const weaknet::Evidence& e) {
  Json::Value out(Json::objectValue);
  out["track"] = e.track;
  out["sequence"] = Json::UInt64(e.sequence);
  out["weak_available"] = e.weak_available;
  out["source_frames"] = Json::UInt64(e.source_frames);
  out["forwarded_packets"] = Json::UInt64(e.forwarded_packets);
  out["local_drops"] = Json::UInt64(e.local_drops);
  // Only a JSON object is copied; null or another type leaves the key out.
  if (e.local_drop_reasons.isObject()) out["local_drop_reasons"] = e.local_drop_reasons;
  out["rtt_ms"] = Json::UInt64(e.rtt_ms);
  out["loss_reports"] = Json::UInt64(e.loss_reports);
  if (e.source_age_ms) out["source_age_ms"] = Json::UInt64(*e.source_age_ms);
  if (e.source_loss_bp) out["source_loss_bp"] = Json::UInt64(*e.source_loss_bp);
  if (e.loss_bp) out["loss_bp"] = Json::UInt64(*e.loss_bp);
  return out;
}

}  // namespace

// Builds one JSON line from the sink's counters, the tier choice, the local statistics and the
// runtime's last evidence and verdict, then logs it. weakRuntime_ is dereferenced without a check,
// so it must be set before the call; sink and local may be empty, and their keys are then left
// out.
void VornRtcClient::logWeakSample(const std::string& tier, const std::optional<weaknet::LocalStats>& local,
                                  const std::shared_ptr<WeakTrackSink>& sink, uint64_t now, uint64_t lastFrameAt) {
  Json::Value line(Json::objectValue);
  line["event"] = "sample";
  line["at_ms"] = Json::UInt64(now);
  line["track"] = tier;
  line["state"] = weakRuntime_->policy() ? weaknet::wire(weakRuntime_->policy()->state()) : "inactive";
  line["generation"] = Json::UInt64(weakGeneration_);
  if (sink) {
    // Each counter is loaded by itself while frames may still arrive, so the four need not
    // describe one moment.
    line["gate_arrivals"] = Json::UInt64(sink->arrivals.load());
    line["gate_invalid_drops"] = Json::UInt64(sink->invalidDrops.load());
    line["gate_selection_drops"] = Json::UInt64(sink->selectionDrops.load());
    line["gate_renderer_drops"] = Json::UInt64(sink->rendererDrops.load());
  }
  {
    // The tier fields are read under one lock so that they belong to the same moment; the block
    // frees the mutex before the rest of the line is built.
    std::lock_guard<std::mutex> lock(weakSinkMutex_);
    line["selected"] = deliveringTier_;
    line["pending_track"] = candidatePending_ ? candidateTier_ : "";
  }
  line["output_enabled"] = videoDemand_.load();
  line["renderer_attached"] = frameSink_ && frameSink_->hasRenderer();
  if (local) {
    if (local->renderedFrames) line["rendered_frames"] = Json::UInt64(*local->renderedFrames);
    // Zero means there is no frame time, and a time after now would wrap the unsigned difference.
    // With now 5000 and lastFrameAt 4800 the age is 200.
    if (lastFrameAt > 0 && lastFrameAt <= now) line["frame_age_ms"] = Json::UInt64(now - lastFrameAt);
    if (local->bytesReceived) line["bytes"] = Json::UInt64(*local->bytesReceived);
    if (local->packetsReceived) line["packets"] = Json::UInt64(*local->packetsReceived);
    if (local->framesDecoded) line["decoded_frames"] = Json::UInt64(*local->framesDecoded);
    putOptional(line, "render_freeze_seconds", local->renderFreezeSeconds);
  }
  // Evidence and verdict are written independently, each only if the runtime has one.
  if (const auto& evidence = weakRuntime_->lastEvidence()) line["evidence"] = evidenceObject(*evidence);
  if (const auto& c = weakRuntime_->lastClassified()) {
    Json::Value classified(Json::objectValue);
    classified["eligible"] = c->eligible;
    classified["network_bad"] = c->networkBad;
    classified["playback_bad"] = c->playbackBad;
    classified["network_stalled"] = c->networkStalled;
    classified["decoder_limited"] = c->decoderLimited;
    classified["healthy"] = c->healthy;
    line["classified"] = classified;
  }
  info("VORN weakNetwork pad={} {}", pad(), vornWriteCompact(line));
}

}  // namespace corvane
