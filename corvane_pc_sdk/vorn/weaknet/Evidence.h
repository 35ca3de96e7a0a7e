#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

namespace corvane::weaknet {

// One media-server evidence sample: what the server received from the phone on
// this source and what it forwarded to the leg.
struct Evidence {
  struct Profile {
    uint64_t version = 0;
    uint64_t video_bitrate_bps = 0;
    uint64_t audio_bitrate_bps = 0;
    uint64_t fps = 0;
  };

  std::string source_id;
  std::string track;
  uint64_t sequence = 0;
  uint64_t source_packets = 0;
  uint64_t source_bytes = 0;
  uint64_t source_frames = 0;
  uint64_t forwarded_packets = 0;
  uint64_t forwarded_bytes = 0;
  uint64_t loss_reports = 0;
  uint64_t local_drops = 0;
  uint64_t rtt_ms = 0;
  uint64_t copies = 0;
  bool weak_available = false;
  bool fast_recovery = false;
  bool rapid_evidence = false;
  bool recovery_check = false;
  bool compact_evidence = false;
  std::optional<uint64_t> loss_age_ms;
  std::optional<uint64_t> source_age_ms;
  std::optional<uint64_t> source_loss_bp;
  std::optional<uint64_t> loss_bp;
  std::optional<Profile> profile;
  Json::Value local_drop_reasons;  // null unless the sample carried an object

  // Accepts the object form or the compact 18-element array form; a sample
  // that fails any check is rejected whole.
  static std::optional<Evidence> parse(const Json::Value& value);
};

}  // namespace corvane::weaknet
