/*
 * Decodes H.265 frames by wrapping a decoder that Configure creates with a computed thread count.
 * Release drops that decoder, and decode then refuses frames until Configure succeeds again. Each
 * step also leaves a status or a one-time event for the owner to read.
 */
#include "core/media/h265_decoder_impl.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "logger/log_utils.h"

namespace velksdk {
namespace {
constexpr const char* kTag = "H265DecoderImpl";
}

H265DecoderImpl::H265DecoderImpl(std::string threadTrial) : thread_trial_(std::move(threadTrial)) {
  LogUtils::i(kTag, "Creating H265DecoderImpl.");
}

H265DecoderImpl::~H265DecoderImpl() { Release(); }

bool H265DecoderImpl::IsSupported() { return avcodec_find_decoder(AV_CODEC_ID_HEVC) != nullptr; }

int H265DecoderImpl::ThreadCount(const std::string& threadTrial, int numberOfCores) {
  long trial = -1;
  if (!threadTrial.empty()) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(threadTrial.c_str(), &end, 10);
    // The whole string must be a number in range: "4" gives 4, while "4x" or an overflowing value
    // leaves trial at -1.
    if (end != threadTrial.c_str() && *end == '\0' && errno == 0) trial = value;
  }
  // A trial of 12 gives 8. Zero or less falls through to the cores: 16 cores give 4, and 0 cores
  // give 1.
  if (trial > 0) return static_cast<int>(std::min<long>(trial, 8));
  return std::min(numberOfCores > 0 ? numberOfCores : 1, 4);
}

void H265DecoderImpl::RecordEvent(Event event) {
  // The flags are not cleared by Release, so reconfiguring the same object does not record an
  // event twice.
  bool& reported = event == kInit ? init_reported_ : error_reported_;
  if (reported) return;
  reported = true;
  events_.push_back(event);
}

bool H265DecoderImpl::Configure(const VideoDecoderSettings& settings) {
  RecordEvent(kInit);
  // The codec test short-circuits: a wrong codec name fails before Release, leaving an earlier
  // decoder in place. Later failures leave none.
  if (strcasecmp(settings.codec.c_str(), "H265") != 0 || Release() != 0) {
    RecordEvent(kError);
    return false;
  }
  const int threads = ThreadCount(thread_trial_, settings.number_of_cores);
  LogUtils::i(kTag, "thread config " + (thread_trial_.empty() ? std::string("-1") : thread_trial_) +
                        ", final setting " + std::to_string(threads));
  if (!IsSupported()) {
    LogUtils::e(kTag, "FFmpeg H.265 decoder not found.");
    RecordEvent(kError);
    return false;
  }
  decoder_ = rtc::VideoDecoderFactory::create("H265", threads);
  if (!decoder_) {
    LogUtils::e(kTag, "avcodec_open2 error: the HEVC decoder did not open");
    RecordEvent(kError);
    return false;
  }
  return true;
}

int H265DecoderImpl::Release() {
  decoder_.reset();
  return 0;
}

std::optional<rtc::VideoFrame> H265DecoderImpl::decode(const rtc::EncodedFrame& frame) {
  if (!decoder_) {
    RecordEvent(kError);
    last_status_ = kUninitialized;
    return std::nullopt;
  }
  if (frame.data.empty()) {
    RecordEvent(kError);
    last_status_ = kErrParameter;
    return std::nullopt;
  }
  std::optional<rtc::VideoFrame> picture = decoder_->decode(frame);
  // The status is ok even when no picture came out, so callers must test the returned optional as
  // well.
  last_status_ = kOk;
  return picture;
}

}  // namespace velksdk
