#pragma once

#include <string>

#include "rtc/RtcTypes.h"

namespace rtc {

// The codecs this layer carries: RTP name, kind, clock rate and the
// GStreamer elements that (de)packetize them.
struct CodecInfo {
  const char* name;  // upper case, as webrtcbin writes encoding-name
  MediaKind kind;
  int clockRate;
  int channels;
  const char* depayloader;
  const char* payloader;
};

// Null for a name not in the table (case-insensitive).
const CodecInfo* findCodec(const std::string& name);

}  // namespace rtc
