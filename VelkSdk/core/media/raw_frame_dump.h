#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "rtc/EncodedFrame.h"

namespace velksdk {

// Appends one receive stream's encoded frames, back to back, to its own file
// in the dump folder, through a 1 MiB buffer flushed every 2 s of arrivals.
// Used on the stream's decode thread only; the file is closed on destruction.
class RawFrameDump {
 public:
  static constexpr size_t kBufferCapacity = 1048576;
  static constexpr int64_t kFlushIntervalMs = 2000;
  // Relative to the working directory.
  static constexpr const char* kFolder = "velk_dump";

  RawFrameDump(uint32_t ssrc, std::string logTag);
  ~RawFrameDump();
  RawFrameDump(const RawFrameDump&) = delete;
  RawFrameDump& operator=(const RawFrameDump&) = delete;

  void DumpRawEncodedFrame(const rtc::EncodedFrame& frame);
  // "raw_ssrc_<ssrc>_<yyyymmdd>_<hhmmss>_<ms>_tid<thread>.h264".
  std::string GenerateRawDumpFileName() const;
  const std::string& FilePath() const { return path_; }
  uint64_t TotalBytes() const { return total_bytes_; }
  size_t Buffered() const { return buffer_.size(); }

  // Keeps letters, digits, '.', '-' and '_'; anything else becomes '_', and a
  // leading dot is replaced: a name can never leave the dump folder.
  static std::string SanitizeFileName(const std::string& name);
  // The folder, made owner-only when missing; empty when it cannot be made.
  static std::string EnsureFolder();

 private:
  bool InitRawDumpFile();
  void FlushRawDumpBuffer();
  void CloseRawDumpFile();
  static int64_t NowMs();

  const uint32_t ssrc_;
  const std::string log_tag_;
  std::unique_ptr<std::ofstream> file_;
  std::vector<uint8_t> buffer_;
  std::string path_;
  bool file_open_ = false;
  bool open_failed_ = false;
  bool io_error_ = false;
  int64_t last_flush_ms_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace velksdk
