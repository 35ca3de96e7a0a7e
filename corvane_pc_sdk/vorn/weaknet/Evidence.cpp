/*
 * Reads a media-server evidence sample from JSON into an Evidence, or yields nothing when a check
 * fails. expandCompact first rewrites the compact array as an object, so both forms go through the
 * same checks in parseObject. There, members are either required, optional (may be missing) or
 * nullable (must be present but may be null), and each kind has its own helper.
 */
#include "weaknet/Evidence.h"

#include "weaknet/Types.h"

namespace corvane::weaknet {
namespace {

// The index in the incoming array picks the name, so the order here is the wire format. The
// nullptr places, 3 and 17, hold the flag bits and the profile, which expandCompact unpacks
// separately.
constexpr const char* kCompactMembers[] = {
    "sequence",      "source_id",         "track",          nullptr,
    "source_packets", "source_bytes",     "source_frames",  "source_age_ms",
    "forwarded_packets", "forwarded_bytes", "source_loss_bp", "loss_bp",
    "loss_reports",  "loss_age_ms",       "local_drops",    "rtt_ms",
    "copies",        nullptr};
constexpr Json::ArrayIndex kCompactSize = 18;
// Indexed by bit number: a flags value of 5 sets bits 0 and 2, which are weak_available and
// rapid_evidence.
constexpr const char* kFlagMembers[] = {"weak_available", "fast_recovery", "rapid_evidence",
                                        "recovery_check", "compact_evidence"};
constexpr const char* kProfileMembers[] = {"version", "video_bitrate_bps", "audio_bitrate_bps",
                                           "fps"};

std::optional<Json::Value> expandCompact(const Json::Value& array) {
  if (array.size() != kCompactSize) return std::nullopt;
  Json::Value object(Json::objectValue);
  for (Json::ArrayIndex i = 0; i < kCompactSize; ++i) {
    if (kCompactMembers[i]) object[kCompactMembers[i]] = array[i];
  }
  const std::optional<uint64_t> flags = integer(array[3]);
  // 31 is all five known bits set; a larger value carries a bit with no name here and rejects the
  // sample.
  if (!flags || *flags > 31) return std::nullopt;
  for (unsigned bit = 0; bit < 5; ++bit) object[kFlagMembers[bit]] = ((*flags >> bit) & 1) != 0;
  const Json::Value& profile = array[17];
  // The null is written out because parseObject rejects an object that has no profile member.
  if (profile.isNull()) {
    object["profile"] = Json::Value::null;
  } else if (profile.isArray() && profile.size() == 4) {
    Json::Value p(Json::objectValue);
    for (Json::ArrayIndex i = 0; i < 4; ++i) p[kProfileMembers[i]] = profile[i];
    object["profile"] = p;
  } else {
    return std::nullopt;
  }
  return object;
}

// A missing member leaves the default in place, while one of another type, null included, fails
// the sample.
bool optionalBool(const Json::Value& object, const char* key, bool& out) {
  const Json::Value* v = member(object, key);
  if (!v) return true;
  if (!v->isBool()) return false;
  out = v->asBool();
  return true;
}

bool requiredInteger(const Json::Value& object, const char* key, uint64_t& out) {
  const std::optional<uint64_t> v = number(object, key);
  if (!v) return false;
  out = *v;
  return true;
}

// Present, and null (absent in the result) or an integer.
bool nullableInteger(const Json::Value& object, const char* key, std::optional<uint64_t>& out) {
  const Json::Value* v = member(object, key);
  if (!v) return false;
  if (v->isNull()) return true;
  out = integer(*v);
  // A value that is neither null nor an integer fails the sample instead of passing as unknown.
  return out.has_value();
}

std::optional<Evidence> parseObject(const Json::Value& object) {
  Evidence e;
  const Json::Value* source = member(object, "source_id");
  if (!source || !(source->isNull() || source->isString())) return std::nullopt;
  e.track = text(object, "track");
  if (source->isString()) {
    e.source_id = source->asString();
    // With empty strings rejected, an empty source_id in the result means that the sample carried
    // null. EvidenceClassifier treats that as no match.
    if (e.source_id.empty() || e.source_id.size() > 256) return std::nullopt;
  }
  if (e.track != "big" && e.track != "weak") return std::nullopt;

  const Json::Value* weak = member(object, "weak_available");
  if (!weak || !weak->isBool()) return std::nullopt;
  e.weak_available = weak->asBool();
  if (!optionalBool(object, "fast_recovery", e.fast_recovery) ||
      !optionalBool(object, "compact_evidence", e.compact_evidence) ||
      !optionalBool(object, "recovery_check", e.recovery_check) ||
      !optionalBool(object, "rapid_evidence", e.rapid_evidence)) {
    return std::nullopt;
  }
  // Unlike the nullable members below, this one may be missing as well as null; both leave it
  // absent.
  if (const Json::Value* age = member(object, "loss_age_ms"); age && !age->isNull()) {
    e.loss_age_ms = integer(*age);
    if (!e.loss_age_ms) return std::nullopt;
  }
  // Another type is ignored here rather than rejected. The compact form has no place for this
  // member, so it stays null there.
  if (const Json::Value* reasons = member(object, "local_drop_reasons");
      reasons && reasons->isObject()) {
    e.local_drop_reasons = *reasons;
  }

  // The checks short-circuit, so copies is compared with its limit of 2 only after it has been
  // read.
  if (!requiredInteger(object, "sequence", e.sequence) ||
      !requiredInteger(object, "source_packets", e.source_packets) ||
      !requiredInteger(object, "source_bytes", e.source_bytes) ||
      !requiredInteger(object, "source_frames", e.source_frames) ||
      !requiredInteger(object, "forwarded_packets", e.forwarded_packets) ||
      !requiredInteger(object, "forwarded_bytes", e.forwarded_bytes) ||
      !requiredInteger(object, "loss_reports", e.loss_reports) ||
      !requiredInteger(object, "local_drops", e.local_drops) ||
      !requiredInteger(object, "rtt_ms", e.rtt_ms) ||
      !requiredInteger(object, "copies", e.copies) || e.copies > 2) {
    return std::nullopt;
  }
  if (!nullableInteger(object, "source_age_ms", e.source_age_ms) ||
      !nullableInteger(object, "source_loss_bp", e.source_loss_bp) ||
      !nullableInteger(object, "loss_bp", e.loss_bp)) {
    return std::nullopt;
  }

  const Json::Value* profile = member(object, "profile");
  if (!profile) return std::nullopt;
  if (!profile->isNull()) {
    if (!profile->isObject()) return std::nullopt;
    Evidence::Profile p;
    // An audio bitrate of 0 is accepted, while version, video bitrate and fps must be above 0. One
    // bad member rejects the whole sample, not just the profile.
    if (!requiredInteger(*profile, "version", p.version) ||
        !requiredInteger(*profile, "video_bitrate_bps", p.video_bitrate_bps) ||
        !requiredInteger(*profile, "audio_bitrate_bps", p.audio_bitrate_bps) ||
        !requiredInteger(*profile, "fps", p.fps) || p.version == 0 || p.video_bitrate_bps == 0 ||
        p.fps == 0) {
      return std::nullopt;
    }
    e.profile = p;
  }
  return e;
}

}  // namespace

std::optional<Evidence> Evidence::parse(const Json::Value& value) {
  if (value.isArray()) {
    const std::optional<Json::Value> object = expandCompact(value);
    if (!object) return std::nullopt;
    return parseObject(*object);
  }
  return parseObject(value);
}

}  // namespace corvane::weaknet
