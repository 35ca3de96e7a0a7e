#pragma once

namespace velksdk {

// The application's settings for one session.
struct VelkSessionConfig {
  int video_width = 0;
  int video_height = 0;
  int fps = 0;
  int max_bitrate = 0;  // kbps
  int min_bitrate = 0;  // kbps
  int statsInterval = 1;
  const char* user_id = nullptr;
  bool enable_audio = true;
  int concurrentStreamingInstances = 1;
  const char* preferred_domain = nullptr;
  bool enable_passive_probe = false;
  int session_mode = 0;  // 1: exclusive
  int shared_decoder_count = 0;
};

}  // namespace velksdk
