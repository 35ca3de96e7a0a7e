#pragma once

#include <cstdint>
#include <vector>

typedef struct _GstPad GstPad;

namespace rtc::bench {

// Pictures like a phone's screen, for the receive benchmarks: a feed of
// photos and lines of text that scrolls, a video playing in a tile and a
// status bar whose clock changes, so that the encoder spends its whole
// bitrate (a bouncing ball costs it almost nothing) and decoding costs what
// it costs with a real phone.
class PhoneScreen {
 public:
  PhoneScreen(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // Paints picture number `frame` into I420 planes.
  void paint(uint8_t* const planes[3], const int strides[3], long frame);
  // Paints every I420 picture that passes the pad.
  static void paintBuffersOn(GstPad* pad);

 private:
  void makeFeed();
  void drawText(int x, int y, int width);
  void drawPhoto(int x, int y, int width, int height, int seed);
  void paintVideo(uint8_t* const planes[3], const int strides[3], long frame);
  void paintStatusBar(uint8_t* const planes[3], const int strides[3], long frame);
  uint32_t random();

  int width_;
  int height_;
  int feedHeight_;
  std::vector<uint8_t> feed_[3];  // Y, U, V of the tall feed that scrolls
  uint32_t state_ = 0x9e3779b9u;
};

}  // namespace rtc::bench
