/*
 * Finds a codec's fixed RTP and GStreamer facts by scanning a static table without regard to case:
 * "h264" gives the "H264" row. The returned pointer stays valid for the life of the program.
 */
#include "CodecTable.h"

#include <strings.h>

namespace rtc {
namespace {
const CodecInfo kCodecs[] = {
    {"H264", MediaKind::kVideo, 90000, 0, "rtph264depay", "rtph264pay"},
    {"H265", MediaKind::kVideo, 90000, 0, "rtph265depay", "rtph265pay"},
    {"VP8", MediaKind::kVideo, 90000, 0, "rtpvp8depay", "rtpvp8pay"},
    {"VP9", MediaKind::kVideo, 90000, 0, "rtpvp9depay", "rtpvp9pay"},
    {"OPUS", MediaKind::kAudio, 48000, 2, "rtpopusdepay", "rtpopuspay"},
};
}  // namespace

const CodecInfo* findCodec(const std::string& name) {
  for (const CodecInfo& codec : kCodecs)
    if (strcasecmp(codec.name, name.c_str()) == 0) return &codec;
  return nullptr;
}

}  // namespace rtc
