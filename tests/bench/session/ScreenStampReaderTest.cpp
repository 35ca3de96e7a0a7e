// The screen-stamp reader against real X server pixels: a stamped picture
// put into a window of its own at a size and place, one to one or scaled
// (smoothly, as the program draws it), must read back with its time and
// number.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "CaptureStamp.h"
#include "ScreenStampReader.h"

namespace {

// Puts a stamped grey picture on an X screen and reads the stamp back from the screen. For each
// case a luma plane is stamped, scaled to the window size and drawn by PictureWindow over its own
// connection; ScreenStampReader then looks at the same rectangle. The loop in the test takes turns
// between serving the window and reading, until the marks appear or 20 seconds have passed. It is
// skipped without DISPLAY and needs a root window of depth 24.
struct Shown {
  const char* name;
  int sourceWidth, sourceHeight;
  int x, y, width, height;
};

// Bilinear, as a smooth transform draws it.
std::vector<uint8_t> scaled(const std::vector<uint8_t>& luma, int sw, int sh, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Maps pixel centres, not corners. From 1280 rows to 568, row 0 lands at 0.5 * 1280 / 568 -
    // 0.5 = 0.63, a mix of source rows 0 and 1. At equal sizes the result is y itself, so the
    // picture is copied unchanged. When enlarging, the first rows would fall below zero, hence the
    // max.
    const double fy = std::max(0.0, (y + 0.5) * sh / h - 0.5);
    const int y0 = std::min(sh - 1, static_cast<int>(fy));
    // At the bottom edge there is no next row, so the last one is mixed with itself.
    const int y1 = std::min(sh - 1, y0 + 1);
    const double wy = fy - y0;
    for (int x = 0; x < w; ++x) {
      const double fx = std::max(0.0, (x + 0.5) * sw / w - 0.5);
      const int x0 = std::min(sw - 1, static_cast<int>(fx));
      const int x1 = std::min(sw - 1, x0 + 1);
      const double wx = fx - x0;
      auto at = [&](int px, int py) { return luma[static_cast<size_t>(py) * sw + px]; };
      const double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
      const double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
    }
  }
  return out;
}

// A plain window that shows the picture; drawn again on every expose.
class PictureWindow {
 public:
  explicit PictureWindow(const Shown& shown) : shown_(shown) {
    connection_ = xcb_connect(nullptr, nullptr);
    // On a failed connection screen_ stays null and ok() says no. The destructor still
    // disconnects, since xcb_connect returns an object to be released even then.
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    // The values must stand in the order of the mask bits: background, override redirect, events.
    // The 1 sets override redirect, which keeps a window manager from moving or framing the
    // window, so the picture is where the reader looks.
    const uint32_t values[] = {screen_->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, static_cast<int16_t>(shown.x),
                      static_cast<int16_t>(shown.y), static_cast<uint16_t>(shown.width),
                      static_cast<uint16_t>(shown.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
  }
  ~PictureWindow() {
    if (!xcb_connection_has_error(connection_)) xcb_destroy_window(connection_, window_);
    xcb_disconnect(connection_);
  }
  // The window takes its depth from the root, and draw() sends images of depth 24; any other depth
  // would not match.
  bool ok() const { return !xcb_connection_has_error(connection_) && screen_ && screen_->root_depth == 24; }

  void show(const std::vector<uint8_t>& luma) {
    pixels_.assign(luma.size() * 4, 0);
    // One grey value goes into three bytes of each pixel, so the order of the colours does not
    // matter; the fourth byte stays 0.
    for (size_t i = 0; i < luma.size(); ++i) pixels_[4 * i] = pixels_[4 * i + 1] = pixels_[4 * i + 2] = luma[i];
    draw();
  }
  // Draws again whenever the server asks; a round trip so the pixels are there when it returns.
  void serve() {
    while (auto* event = xcb_poll_for_event(connection_)) {
      // The top bit marks events sent by another client and is masked off before the type is
      // compared.
      if ((event->response_type & 0x7f) == XCB_EXPOSE) draw();
      free(event);
    }
    // The server handles the requests of a connection in order, so once this reply is here the
    // images sent before it have been processed.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  void draw() {
    // Row by row: a whole picture may be larger than one request.
    const int stride = shown_.width * 4;
    // At a width of 1280 a row takes 5120 bytes, while the whole picture of 720 rows takes
    // 3,686,400.
    for (int row = 0; row < shown_.height; ++row)
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(shown_.width), 1, 0,
                    static_cast<int16_t>(row), 0, 24, static_cast<uint32_t>(stride),
                    pixels_.data() + static_cast<size_t>(row) * stride);
    xcb_flush(connection_);
  }

  Shown shown_;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  uint32_t window_ = 0, gc_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace

TEST(ScreenStampReader, ReadsThePictureWhereAndAsLargeAsItIsShown) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  const Shown cases[] = {
      {"landscape one to one", 1280, 720, 10, 20, 1280, 720},
      {"portrait as the phone window shows it", 720, 1280, 780, 256, 320, 568},
      {"portrait a little larger, odd place", 720, 1280, 333, 17, 405, 720},
  };
  for (const Shown& shown : cases) {
    SCOPED_TRACE(shown.name);
    std::vector<uint8_t> luma(static_cast<size_t>(shown.sourceWidth) * shown.sourceHeight, 90);
    // Taken right before and right after stamping, so the stamped time has to lie between the two.
    const uint32_t before = CaptureStamp::now();
    ASSERT_TRUE(CaptureStamp::stampPicture(luma.data(), shown.sourceWidth, shown.sourceWidth, shown.sourceHeight,
                                           4321, 7));
    const uint32_t after = CaptureStamp::now();
    PictureWindow window(shown);
    ASSERT_TRUE(window.ok()) << "no window of 24 bits on the X display";
    window.show(scaled(luma, shown.sourceWidth, shown.sourceHeight, shown.width, shown.height));
    ScreenStampReader reader;
    ASSERT_TRUE(reader.ok());
    std::optional<ScreenStampReader::Marks> marks;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!marks && std::chrono::steady_clock::now() < deadline) {
      // Serving comes before each read: an image sent before the window was visible may be lost,
      // and the expose event draws it again.
      window.serve();
      marks = reader.readMarks(shown.x, shown.y, shown.width, shown.height, shown.sourceWidth, shown.sourceHeight);
      if (!marks) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(marks) << "the stamp of a " << shown.sourceWidth << "x" << shown.sourceHeight << " picture shown as "
                       << shown.width << "x" << shown.height << " at " << shown.x << "," << shown.y
                       << " never read back";
    // Unsigned differences hold across a wrap of the 32-bit clock: with before 4294967290, after
    // 10 and a stamp of 4, the test is 10 <= 16. A stamp older than before wraps to a huge number
    // and fails.
    EXPECT_TRUE(marks->micros - before <= after - before)
        << "read the time " << marks->micros << ", drawn between " << before << " and " << after;
    EXPECT_EQ(marks->number, std::optional<uint16_t>(4321)) << "the picture's number did not read back";
    // Only the first case is shown unscaled; there the read without a source size must give the
    // same time.
    if (shown.width == shown.sourceWidth && shown.height == shown.sourceHeight) {
      EXPECT_EQ(reader.read(shown.x, shown.y, shown.width, shown.height), std::optional<uint32_t>(marks->micros))
          << "the one-to-one read differs from the read at the source size";
    }
  }
}
