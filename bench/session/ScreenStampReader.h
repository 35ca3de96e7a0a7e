#pragma once

#include <cstdint>
#include <optional>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

// Reads a capture stamp from what the X server shows: the bottom rows of a
// picture at (x, y, width, height) on the screen, taken from the root
// window's pixels with a connection of its own (so any thread may use it).
class ScreenStampReader {
 public:
  ScreenStampReader();
  ~ScreenStampReader();
  ScreenStampReader(const ScreenStampReader&) = delete;
  ScreenStampReader& operator=(const ScreenStampReader&) = delete;

  bool ok() const { return connection_ != nullptr; }
  std::optional<uint32_t> read(int x, int y, int width, int height);

 private:
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::vector<uint8_t> luma_;
};
