/*
 * Paints a scrolling, busy picture over the raw video buffers that pass a pad. The constructor
 * draws a feed four screens high once; paint() copies a window of it that moves with the frame
 * number, then lays the clip tile and the status bar on top. paintBuffersOn ties this to a pad
 * through a probe with its own screen and frame counter. Drawing takes its random numbers from one
 * shared state, so a picture depends on those painted before it as well as on its number.
 */
#include "PhoneScreen.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rtc::bench {
namespace {

// Luma values: 235 is white in video range, 35 is close to black.
constexpr uint8_t kPaper = 235;
constexpr uint8_t kInk = 35;
// Even, so the half-height chroma planes move by whole rows, 3 per picture.
constexpr int kScrollPerFrame = 6;
constexpr int kGlyphWidth = 10;
constexpr int kGlyphHeight = 14;
constexpr int kLineHeight = 22;

uint8_t clampByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// State of one probe, kept from buffer to buffer and freed with the probe.
struct Screen {
  PhoneScreen* screen = nullptr;
  long frame = 0;
};

GstPadProbeReturn paintProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* state = static_cast<Screen*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstVideoInfo video;
  bool known = caps && gst_video_info_from_caps(&video, caps) && GST_VIDEO_INFO_FORMAT(&video) == GST_VIDEO_FORMAT_I420;
  if (caps) gst_caps_unref(caps);
  // Buffers without caps or in a format other than I420 pass unpainted and do not advance the
  // frame number.
  if (!known) return GST_PAD_PROBE_OK;
  if (!state->screen || state->screen->width() != GST_VIDEO_INFO_WIDTH(&video) ||
      state->screen->height() != GST_VIDEO_INFO_HEIGHT(&video)) {
    delete state->screen;
    // The frame number is kept across a new screen, so scroll and clock carry on.
    state->screen = new PhoneScreen(GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video));
  }
  // This may give back a copy and takes over the old reference, so the probe's data must be set to
  // the result before anything downstream uses it.
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  GstVideoFrame frame;
  if (gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE)) {
    uint8_t* planes[3];
    int strides[3];
    for (int i = 0; i < 3; ++i) {
      planes[i] = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
      strides[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
    }
    state->screen->paint(planes, strides, state->frame++);
    gst_video_frame_unmap(&frame);
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

// Sizes are rounded down to even (721 becomes 720) because the chroma planes have half the width
// and height. Chroma starts at 128, which is neutral grey.
PhoneScreen::PhoneScreen(int width, int height) : width_(width & ~1), height_(height & ~1), feedHeight_(height_ * 4) {
  feed_[0].assign(static_cast<size_t>(width_) * feedHeight_, kPaper);
  feed_[1].assign(static_cast<size_t>(width_ / 2) * (feedHeight_ / 2), 128);
  feed_[2].assign(static_cast<size_t>(width_ / 2) * (feedHeight_ / 2), 128);
  makeFeed();
}

// A xorshift generator: cheap, and repeatable from the same start. A state of 0 would yield 0
// forever, so it must start non-zero.
uint32_t PhoneScreen::random() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Cards one under the other: a photo on one side, lines of text beside it
// and under it, the sides taking turns.
void PhoneScreen::makeFeed() {
  // Half a screen per card makes exactly eight cards in the feed, so no gap shows where it wraps
  // round and the sides still take turns there.
  const int cardHeight = height_ / 2;
  const int margin = width_ / 40;
  for (int card = 0, top = 0; top + cardHeight <= feedHeight_; ++card, top += cardHeight) {
    const int photoWidth = width_ * 2 / 5;
    // Leaves 88 rows for text under the photo. At 720x1280 a card is 640 rows, and three lines fit
    // there, at 561, 583 and 605 from its top.
    const int photoHeight = cardHeight - 4 * kLineHeight;
    const bool left = card % 2 == 0;
    const int photoX = left ? margin : width_ - margin - photoWidth;
    const int textX = left ? photoX + photoWidth + margin : margin;
    drawPhoto(photoX, top + margin, photoWidth, photoHeight - margin, card);
    for (int y = top + margin; y + kLineHeight < top + photoHeight; y += kLineHeight)
      drawText(textX, y, width_ - photoWidth - 3 * margin);
    for (int y = top + photoHeight + margin / 2; y + kLineHeight < top + cardHeight; y += kLineHeight)
      drawText(margin, y, width_ - 2 * margin);
  }
}

// Words of glyphs (random 5x7 bitmaps drawn 2x) on one line.
void PhoneScreen::drawText(int x, int y, int width) {
  int pen = x;
  while (pen < x + width - 2 * kGlyphWidth) {
    int letters = 2 + static_cast<int>(random() % 8);
    for (int letter = 0; letter < letters && pen + kGlyphWidth < x + width; ++letter, pen += kGlyphWidth) {
      // The 7 x 5 cells use the low 35 of these 64 bits; the last cell reads bit 34.
      uint64_t bitmap = (uint64_t(random()) << 32) | random();
      for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column) {
          if (!((bitmap >> (row * 5 + column)) & 1)) continue;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
              feed_[0][static_cast<size_t>(y + 2 + row * 2 + dy) * width_ + pen + column * 2 + dx] = kInk;
        }
    }
    pen += kGlyphWidth;
  }
}

// Smooth colour waves with fine grain, as a photo has.
void PhoneScreen::drawPhoto(int x, int y, int width, int height, int seed) {
  const double a = 0.011 + 0.003 * (seed % 5), b = 0.017 + 0.002 * (seed % 7);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      int grain = static_cast<int>(random() % 41) - 20;
      // The waves reach 95 either way and the grain 20, so luma stays within 5 to 235.
      int value = 120 + static_cast<int>(60 * std::sin(column * a + row * b + seed) + 35 * std::sin(column * b * 3 - row * a * 2));
      feed_[0][static_cast<size_t>(y + row) * width_ + x + column] = clampByte(value + grain);
    }
  for (int row = 0; row < height / 2; ++row)
    for (int column = 0; column < width / 2; ++column) {
      size_t at = static_cast<size_t>(y / 2 + row) * (width_ / 2) + x / 2 + column;
      feed_[1][at] = clampByte(128 + static_cast<int>(50 * std::sin(column * a * 2 + seed)));
      feed_[2][at] = clampByte(128 + static_cast<int>(50 * std::cos(row * b * 2 + seed * 2)));
    }
}

void PhoneScreen::paint(uint8_t* const planes[3], const int strides[3], long frame) {
  // For a height of 1280 the feed has 5120 rows: frame 853 starts at row 5118 and frame 854 wraps
  // to row 4. An even offset keeps luma and chroma aligned.
  const int offset = static_cast<int>((frame * kScrollPerFrame) % feedHeight_) & ~1;
  for (int plane = 0; plane < 3; ++plane) {
    const int width = plane == 0 ? width_ : width_ / 2;
    const int rows = plane == 0 ? height_ : height_ / 2;
    const int feedRows = plane == 0 ? feedHeight_ : feedHeight_ / 2;
    const int start = plane == 0 ? offset : offset / 2;
    for (int row = 0; row < rows; ++row)
      std::memcpy(planes[plane] + static_cast<ptrdiff_t>(row) * strides[plane],
                  feed_[plane].data() + static_cast<size_t>((start + row) % feedRows) * width, width);
  }
  // The copy above rewrites the whole picture, so the overlays have to follow it, in every
  // picture.
  paintVideo(planes, strides, frame);
  paintStatusBar(planes, strides, frame);
}

// A tile where a clip plays: rings that move and fresh grain in every picture.
void PhoneScreen::paintVideo(uint8_t* const planes[3], const int strides[3], long frame) {
  const int tileWidth = (width_ * 2 / 5) & ~1, tileHeight = (height_ * 2 / 5) & ~1;
  const int left = (width_ - tileWidth - width_ / 20) & ~1, top = (height_ / 2) & ~1;
  // The rings grow outward and repeat about every 25 pictures (2 pi / 0.25).
  const double phase = frame * 0.25;
  const int centreX = tileWidth / 2 + static_cast<int>(tileWidth / 4 * std::sin(frame * 0.03));
  for (int row = 0; row < tileHeight; ++row) {
    uint8_t* line = planes[0] + static_cast<ptrdiff_t>(top + row) * strides[0] + left;
    for (int column = 0; column < tileWidth; ++column) {
      const int dx = column - centreX, dy = row - tileHeight / 2;
      int value = 128 + static_cast<int>(90 * std::sin((dx * dx + dy * dy) * 0.0015 - phase));
      // Grain of -12 to 12, drawn anew for each pixel, so the tile cannot be predicted exactly
      // from the previous picture.
      line[column] = clampByte(value + static_cast<int>(random() % 25) - 12);
    }
  }
  for (int row = 0; row < tileHeight / 2; ++row) {
    uint8_t* u = planes[1] + static_cast<ptrdiff_t>(top / 2 + row) * strides[1] + left / 2;
    uint8_t* v = planes[2] + static_cast<ptrdiff_t>(top / 2 + row) * strides[2] + left / 2;
    for (int column = 0; column < tileWidth / 2; ++column) {
      u[column] = clampByte(128 + static_cast<int>(60 * std::sin(column * 0.05 + phase * 0.3)));
      v[column] = clampByte(128 + static_cast<int>(60 * std::cos(row * 0.05 - phase * 0.2)));
    }
  }
}

// A dark bar on top with a clock (the picture number) that changes each picture.
void PhoneScreen::paintStatusBar(uint8_t* const planes[3], const int strides[3], long frame) {
  const int barHeight = 2 * kLineHeight;
  for (int row = 0; row < barHeight; ++row) std::memset(planes[0] + static_cast<ptrdiff_t>(row) * strides[0], 40, width_);
  for (int row = 0; row < barHeight / 2; ++row) {
    std::memset(planes[1] + static_cast<ptrdiff_t>(row) * strides[1], 128, width_ / 2);
    std::memset(planes[2] + static_cast<ptrdiff_t>(row) * strides[2], 128, width_ / 2);
  }
  // Digits go from right to left, last one first, 30 pixels apart. At width 720, frame 123 puts 3
  // at 320, 2 at 290 and 1 at 260; there is room for five digits, and higher ones are left out.
  int pen = width_ / 2 - 40;
  for (long rest = frame; pen > width_ / 4; rest /= 10, pen -= 3 * kGlyphWidth) {
    const int digit = static_cast<int>(rest % 10);
    for (int row = 0; row < kGlyphHeight * 2; ++row)
      for (int column = 0; column < kGlyphWidth * 2; ++column) {
        // Stripes stand in for numerals: digit 1 is dark in columns 8 to 11, digit 2 in 4 to 7 and
        // 16 to 19.
        bool on = ((digit * 7 + row / 4 * 3 + column / 4) % 3) != 0;
        planes[0][static_cast<ptrdiff_t>(row + 8) * strides[0] + pen + column] = on ? kPaper : 40;
      }
    if (rest < 10) break;
  }
}

// The probe owns its Screen; GStreamer calls the lambda once the probe is gone, which frees the
// painter too.
void PhoneScreen::paintBuffersOn(GstPad* pad) {
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &paintProbe, new Screen, [](gpointer data) {
    auto* state = static_cast<Screen*>(data);
    delete state->screen;
    delete state;
  });
}

}  // namespace rtc::bench
