/*
 * Compresses and inflates whole strings in memory with zlib. Compression is a single call into a
 * buffer sized beforehand, while inflation goes step by step because its output size is unknown
 * and must stay within the caller's cap.
 */
#include "VornGzip.h"

#include <zlib.h>

#include <vector>

#include "core/engine/Log.h"

namespace corvane {

bool vornGzipCompress(const std::string& input, std::string& out) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 asks for a gzip wrapper instead of a zlib one.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound gives the worst-case size, which lets one Z_FINISH call complete the stream.
  out.resize(deflateBound(&stream, static_cast<uLong>(input.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

bool vornGzipDecompress(const std::string& input, std::string& out, size_t cap) {
  constexpr size_t kStep = 32768;
  z_stream stream{};
  // Adding 32 makes zlib detect a gzip or zlib header by itself.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  // Steps are kept apart and joined at the end: a growing string would hold
  // twice the cap while it reallocates.
  std::vector<std::string> steps;
  size_t total = 0;
  bool ok = false;
  for (;;) {
    std::string step(kStep, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(&step[0]);
    stream.avail_out = static_cast<uInt>(kStep);
    const int result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = kStep - stream.avail_out;
    step.resize(produced);
    total += produced;
    // Output of exactly cap bytes still passes.
    if (total > cap) {
      error("gzipDecompress: output exceeds {}B cap, abort", cap);
      break;
    }
    if (produced > 0) steps.push_back(std::move(step));
    if (result == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) break;
    // Without this stop, truncated input would loop forever, yielding no output and no end.
    if (produced == 0) {
      warn("gzipDecompress: no progress (truncated input {}B)", input.size());
      break;
    }
  }
  inflateEnd(&stream);
  out.clear();
  if (!ok) return false;
  out.reserve(total);
  for (const auto& step : steps) out += step;
  return true;
}

}  // namespace corvane
