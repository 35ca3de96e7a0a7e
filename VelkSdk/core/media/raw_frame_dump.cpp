/*
 * Dumping starts lazily: no folder or file exists until the first non-empty frame arrives. Frames
 * then gather in memory and reach the file when the next one would not fit, when one arrives late
 * enough after the last timed flush, or at destruction. A frame larger than the whole buffer goes
 * straight to the file. A failed open or write ends the dump for the life of the object, and the
 * caller learns of it only through the log. There is no lock, so frames and destruction must not
 * overlap.
 */
#include "core/media/raw_frame_dump.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "logger/log_utils.h"

namespace velksdk {

RawFrameDump::RawFrameDump(uint32_t ssrc, std::string logTag)
    : ssrc_(ssrc), log_tag_(std::move(logTag)) {}

RawFrameDump::~RawFrameDump() { CloseRawDumpFile(); }

// Steady clock, so a change of the wall clock cannot stretch or cut the flush interval.
int64_t RawFrameDump::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string RawFrameDump::SanitizeFileName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    out.push_back(keep ? c : '_');
  }
  // A leading dot stays but gets an underscore in front: "../x" first becomes ".._x", then
  // "_.._x". An empty name becomes "_".
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

std::string RawFrameDump::EnsureFolder() {
  if (::mkdir(kFolder, 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // EEXIST also covers a plain file or a link of that name. lstat does not follow links, so only a
  // real directory passes.
  if (::lstat(kFolder, &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  return kFolder;
}

std::string RawFrameDump::GenerateRawDumpFileName() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // Taken from the same instant as the seconds, so both parts of the name agree; the remainder is
  // 0 to 999.
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local {};
  localtime_r(&seconds, &local);
  char text[128];
  std::snprintf(text, sizeof text, "raw_ssrc_%u_%04d%02d%02d_%02d%02d%02d_%03d_tid%ld.h264", ssrc_,
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, ms, static_cast<long>(::syscall(SYS_gettid)));
  return SanitizeFileName(text);
}

bool RawFrameDump::InitRawDumpFile() {
  const std::string folder = EnsureFolder();
  const std::string name = GenerateRawDumpFileName();
  if (folder.empty()) {
    LogUtils::e(log_tag_, "VideoReceiveStream2: failed to create raw dump file: " + name);
    return false;
  }
  path_ = folder + "/" + name;
  file_ = std::make_unique<std::ofstream>(path_, std::ios::binary | std::ios::trunc);
  if (!file_->is_open()) {
    LogUtils::e(log_tag_, "VideoReceiveStream2: failed to create raw dump file: " + path_);
    file_.reset();
    return false;
  }
  // Frames that would exceed this capacity cause a flush first, and clear() keeps the memory, so
  // appending does not reallocate.
  buffer_.reserve(kBufferCapacity);
  file_open_ = true;
  last_flush_ms_ = NowMs();
  total_bytes_ = 0;
  LogUtils::i(log_tag_, "VideoReceiveStream2: opened raw dump file: " + path_ + " for ssrc=" +
                            std::to_string(ssrc_) + ", buffer_size=" +
                            std::to_string(kBufferCapacity) + " bytes");
  return true;
}

void RawFrameDump::DumpRawEncodedFrame(const rtc::EncodedFrame& frame) {
  if (frame.data.empty() || io_error_) return;
  if (!file_open_) {
    // Remembered so that a folder or file that cannot be made is not tried again, and logged
    // again, for each frame.
    if (open_failed_) return;
    if (!InitRawDumpFile()) {
      open_failed_ = true;
      return;
    }
  }
  const size_t size = frame.data.size();
  // Runs before either path below, so the file keeps arrival order even when an oversized frame
  // skips the buffer. With 1000000 bytes held, a 100000-byte frame makes 1100000, over 1048576, so
  // the held bytes go out first.
  if (buffer_.size() + size > kBufferCapacity) FlushRawDumpBuffer();
  if (size <= kBufferCapacity) {
    buffer_.insert(buffer_.end(), frame.data.begin(), frame.data.end());
    total_bytes_ += size;
    const int64_t now = NowMs();
    // Checked only when a frame arrives: if the stream falls silent, its last frames stay in
    // memory until the next frame or the close.
    if (now - last_flush_ms_ >= kFlushIntervalMs) {
      FlushRawDumpBuffer();
      last_flush_ms_ = now;
    }
    LogUtils::t(log_tag_, "VideoReceiveStream2: buffered frame ts=" +
                              std::to_string(frame.rtpTimestamp) + " size=" + std::to_string(size) +
                              " type=" + (frame.keyFrame ? "key" : "delta") +
                              " buffer=" + std::to_string(buffer_.size()) +
                              " total=" + std::to_string(total_bytes_));
    return;
  }
  // The flush above may just have failed; writing on would leave a gap in the file.
  if (io_error_ || !file_) return;
  file_->write(reinterpret_cast<const char*>(frame.data.data()), static_cast<std::streamsize>(size));
  file_->flush();
  if (!*file_) {
    LogUtils::e(log_tag_, "VideoReceiveStream2: I/O error writing oversized frame directly");
    io_error_ = true;
  } else {
    total_bytes_ += size;
  }
  last_flush_ms_ = NowMs();
}

void RawFrameDump::FlushRawDumpBuffer() {
  if (!file_open_ || !file_ || buffer_.empty()) return;
  if (!io_error_) {
    file_->write(reinterpret_cast<const char*>(buffer_.data()),
                 static_cast<std::streamsize>(buffer_.size()));
    file_->flush();
    if (!*file_) {
      LogUtils::e(log_tag_, "VideoReceiveStream2: I/O error writing raw dump file");
      io_error_ = true;
    } else {
      LogUtils::t(log_tag_, "VideoReceiveStream2: flushed " + std::to_string(buffer_.size()) +
                                " bytes to raw dump file");
    }
  }
  // Cleared after a failed write too: those bytes are dropped, not retried.
  buffer_.clear();
}

void RawFrameDump::CloseRawDumpFile() {
  if (!file_open_) return;
  // Must come before file_open_ is cleared, because the flush does nothing once that flag is
  // false.
  FlushRawDumpBuffer();
  file_->close();
  LogUtils::i(log_tag_, "VideoReceiveStream2: closed raw dump file for ssrc=" +
                            std::to_string(ssrc_) + ", total_bytes=" + std::to_string(total_bytes_));
  file_.reset();
  buffer_.clear();
  file_open_ = false;
  total_bytes_ = 0;
}

}  // namespace velksdk
