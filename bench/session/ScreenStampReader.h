#pragma once

#include <cstdint>
#include <optional>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

// Reads a capture stamp from what the X server shows: the bottom rows of a
// picture at (x, y, width, height) on the screen, taken from the root
// window's pixels with a connection of its own (so any thread may use it).
// A picture shown scaled is read at the size it was sent in.
class ScreenStampReader {
 public:
  struct Marks {
    uint32_t micros;
    std::optional<uint16_t> number;  // the picture's number, when its row checks out
  };

  ScreenStampReader();
  ~ScreenStampReader();
  ScreenStampReader(const ScreenStampReader&) = delete;
  ScreenStampReader& operator=(const ScreenStampReader&) = delete;

  bool ok() const { return connection_ != nullptr; }
  // A picture shown one to one.
  std::optional<uint32_t> read(int x, int y, int width, int height);
  // A picture sent as sourceWidth x sourceHeight, shown in (x, y, width, height).
  std::optional<Marks> readMarks(int x, int y, int width, int height, int sourceWidth, int sourceHeight);

 private:
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::vector<uint8_t> luma_;
};
