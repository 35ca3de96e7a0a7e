#pragma once

#include <string>

namespace velksdk {

// What a decoder is set up with before its first picture.
struct VideoDecoderSettings {
  std::string codec;  // "H264", "H265", ...
  int max_render_width = 0;
  int max_render_height = 0;
  int number_of_cores = 1;
};

}  // namespace velksdk
