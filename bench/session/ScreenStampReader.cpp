/*
 * Grabs the bottom strip of a picture from the X root window, resamples it to the picture's source
 * size as one grey byte a pixel, and has CaptureStamp decode the stamp from that. The constructor
 * leaves either an open connection to a 24-bit-deep screen or none, and without one every read
 * gives nullopt. The grey buffer is kept from call to call, so calls on one reader must not
 * overlap.
 */
#include "ScreenStampReader.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "CaptureStamp.h"

namespace {

// The stamp's rows sit within the picture's last three 16-row block rows.
constexpr int kStampRows = 48;

}  // namespace

ScreenStampReader::ScreenStampReader() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  // xcb_connect hands back an object even when it fails, so the error has to be asked for, and the
  // failed connection still has to be released.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // xcb_connect gives the default screen only as an index, so the list is walked to it; if the
  // list runs out first, rem is 0 and the check below gives up.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem || screens.data->root_depth != 24) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  root_ = screens.data->root;
}

ScreenStampReader::~ScreenStampReader() {
  if (connection_) xcb_disconnect(connection_);
}

std::optional<uint32_t> ScreenStampReader::read(int x, int y, int width, int height) {
  const auto marks = readMarks(x, y, width, height, width, height);
  if (!marks) return std::nullopt;
  return marks->micros;
}

std::optional<ScreenStampReader::Marks> ScreenStampReader::readMarks(int x, int y, int width, int height,
                                                                     int sourceWidth, int sourceHeight) {
  if (!connection_ || width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1) return std::nullopt;
  // For a 1920-row source shown 960 high, the strip starts at source row 1872, top is 1872 * 960 /
  // 1920 = 936, and 24 screen rows are fetched.
  const int sourceRows = std::min(sourceHeight, kStampRows);
  const int firstSourceRow = sourceHeight - sourceRows;
  // The screen rows that show those source rows; all of them when shown one to one.
  const int top = static_cast<int>(static_cast<int64_t>(firstSourceRow) * height / sourceHeight);
  const int rows = height - top;
  const xcb_get_image_cookie_t cookie =
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                    static_cast<int16_t>(y + top), static_cast<uint16_t>(width), static_cast<uint16_t>(rows), ~0u);
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply(
      xcb_get_image_reply(connection_, cookie, nullptr), &free);
  if (!reply) return std::nullopt;
  const int length = xcb_get_image_data_length(reply.get());
  // The loop below reads four bytes for each pixel, so a shorter reply would be read past its end.
  if (length < width * rows * 4) return std::nullopt;
  const uint8_t* pixels = xcb_get_image_data(reply.get());
  const size_t size = static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight);
  // The buffer has the full source size because CaptureStamp is given the whole picture; rows
  // above the strip stay zero.
  if (luma_.size() != size) luma_.assign(size, 0);
  // Grey blocks: green stands in for luma (32 bits a pixel, B G R x); each
  // source pixel from the screen pixel at its centre.
  const int stride = length / rows;
  for (int row = firstSourceRow; row < sourceHeight; ++row) {
    // With 1920 rows shown as 960, source row 1919 has its centre at 3839 * 960 / 3840 = 959,
    // which is row 23 of the fetched strip.
    const int screenRow = std::min(
        rows - 1, static_cast<int>((2 * static_cast<int64_t>(row) + 1) * height / (2 * sourceHeight)) - top);
    const uint8_t* in = pixels + static_cast<ptrdiff_t>(std::max(0, screenRow)) * stride;
    uint8_t* out = luma_.data() + static_cast<ptrdiff_t>(row) * sourceWidth;
    for (int column = 0; column < sourceWidth; ++column) {
      const int screenColumn = static_cast<int>((2 * static_cast<int64_t>(column) + 1) * width / (2 * sourceWidth));
      out[column] = in[4 * screenColumn + 1];
    }
  }
  const auto micros = CaptureStamp::read(luma_.data(), sourceWidth, sourceWidth, sourceHeight);
  if (!micros) return std::nullopt;
  Marks marks{*micros, std::nullopt};
  if (const auto frame = CaptureStamp::readFrame(luma_.data(), sourceWidth, sourceWidth, sourceHeight))
    marks.number = frame->number;
  return marks;
}
