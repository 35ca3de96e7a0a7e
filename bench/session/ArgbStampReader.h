#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Reads a capture stamp back from an ARGB picture: the stamp's grey blocks
// give their level in every colour channel, so green stands in for luma.
class ArgbStampReader {
 public:
  std::optional<uint32_t> read(const uint8_t* argb, int stride, int width, int height);

 private:
  std::vector<uint8_t> luma_;
};
