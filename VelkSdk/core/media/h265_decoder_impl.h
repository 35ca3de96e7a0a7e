#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/media/video_decoder_settings.h"
#include "rtc/VideoDecoder.h"

namespace velksdk {

// H.265 through libavcodec's HEVC decoder. Uninitialised until Configure
// succeeds; then every access unit may give a picture. Status of the last
// Decode: 0 ok, -1 error, -4 bad parameter, -7 not initialised.
class H265DecoderImpl : public rtc::VideoDecoder {
 public:
  enum Event { kInit = 0, kError = 1 };
  static constexpr int kOk = 0;
  static constexpr int kErrParameter = -4;
  static constexpr int kUninitialized = -7;

  // threadTrial: the "WebRTC-SoftDecodingThread" trial value (empty when absent).
  explicit H265DecoderImpl(std::string threadTrial = {});
  ~H265DecoderImpl() override;

  // Whether this build's libavcodec has an HEVC decoder.
  static bool IsSupported();
  // Decoding threads: a positive trial value capped at 8, else the cores
  // (at least 1) capped at 4. A value that is not a number counts as absent.
  static int ThreadCount(const std::string& threadTrial, int numberOfCores);

  bool Configure(const VideoDecoderSettings& settings);
  int Release();
  bool IsInitialized() const { return decoder_ != nullptr; }
  int LastStatus() const { return last_status_; }
  // Events recorded so far, each at most once: kInit, then kError.
  const std::vector<int>& Events() const { return events_; }

  std::optional<rtc::VideoFrame> decode(const rtc::EncodedFrame& frame) override;
  const char* implementation() const override { return "FFmpeg"; }

 private:
  void RecordEvent(Event event);

  const std::string thread_trial_;
  std::unique_ptr<rtc::VideoDecoder> decoder_;
  bool init_reported_ = false;
  bool error_reported_ = false;
  std::vector<int> events_;
  int last_status_ = kOk;
};

}  // namespace velksdk
