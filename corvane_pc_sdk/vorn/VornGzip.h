#pragma once

#include <cstddef>
#include <string>

namespace corvane {

// One gzip stream of the whole input, compressed in one call; false on any zlib failure.
bool vornGzipCompress(const std::string& input, std::string& out);

// Inflates a gzip or zlib stream in 32 KiB steps; false when it is broken,
// truncated, or would grow beyond `cap` bytes.
bool vornGzipDecompress(const std::string& input, std::string& out, size_t cap);

}  // namespace corvane
