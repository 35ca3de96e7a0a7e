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
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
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
  if (!connection_ || width < 1 || height < 1) return std::nullopt;
  const int rows = std::min(height, kStampRows);
  const xcb_get_image_cookie_t cookie =
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                    static_cast<int16_t>(y + height - rows), static_cast<uint16_t>(width), static_cast<uint16_t>(rows),
                    ~0u);
  const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply(
      xcb_get_image_reply(connection_, cookie, nullptr), &free);
  if (!reply) return std::nullopt;
  const int length = xcb_get_image_data_length(reply.get());
  if (length < width * rows * 4) return std::nullopt;
  const uint8_t* pixels = xcb_get_image_data(reply.get());
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (luma_.size() != size) luma_.assign(size, 0);
  // Grey blocks: green stands in for luma (32 bits a pixel, B G R x).
  const int stride = length / rows;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* in = pixels + static_cast<ptrdiff_t>(row) * stride;
    uint8_t* out = luma_.data() + static_cast<ptrdiff_t>(height - rows + row) * width;
    for (int column = 0; column < width; ++column) out[column] = in[4 * column + 1];
  }
  return CaptureStamp::read(luma_.data(), width, width, height);
}
