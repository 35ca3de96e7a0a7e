#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtc/RtpCodec.h"

namespace corvane {
namespace vornoffer {

// What the track manifest depends on.
struct ManifestInputs {
  bool dataOnly = false;
  bool videoOn = true;
  bool publishOffered = true;
  std::string tier = "big";
};
// "big:recv[:off],small:recv[:off],audio:recv[:off][,cam:send:off,mic:send:off],weak:recv[:off]".
std::string buildManifest(const ManifestInputs& in);

// The H.264 pair every video transceiver prefers, each followed by its RTX: 98/42e01f, 96/640c1f.
std::vector<rtc::RtpCodec> h264Preferences(bool withRtx = true);

// Drops a repeated rtpmap of one payload type within a section (and the fmtp after it); lines end in CRLF.
std::string dedupeRtx(const std::string& offer);

// Names the SSRC each send section (by mid) will carry, so that an answerer
// that shares payload types across the bundle can tell the camera from the
// microphone before any packet (the service never renegotiates).
std::string announceSendSsrcs(const std::string& offer, const std::map<std::string, uint32_t>& ssrcByMid);

// FNV-1a over the bytes, 64-bit prime, from 0x14650FB0739D0383.
uint64_t fnv64(const std::string& text);

// "orvo-pc-macos[/channel]/1.1.98.1".
std::string clientId(const std::string& channel);

// The stream type label of a track: small, weak, inject (cam, mic), else big.
std::string streamTypeOf(const std::string& track);

// {"touchType":"eventSdk","content": the event as compact text}.
std::string eventSdk(const std::string& eventJson);

// 16 characters of [A-Za-z0-9-_]; empty when the random source fails.
std::string viewingSessionId();

}  // namespace vornoffer
}  // namespace corvane
