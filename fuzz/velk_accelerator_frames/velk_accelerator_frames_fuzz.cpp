// A text frame of the cloud-rendering accelerator: {"Action", "Data", "RequestId"}.
// A frame of valid UTF-8 that reads must read again, the same, once written back
// (JsonCpp's writer re-encodes bytes that are not UTF-8, so those cannot).
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/network/websocket_frame.h"
#include "utils/server_session.h"

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2;
      point = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3;
      point = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3f);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  velksdk::WebSocketFrame frame;
  std::string error;
  if (!velksdk::WebSocketFrame::Parse(text, &frame, &error)) return 0;

  const std::string written = velksdk::WebSocketFrame::Build(frame.action, frame.data, frame.request_id);
  velksdk::WebSocketFrame again;
  if (isUtf8(text) && (!velksdk::WebSocketFrame::Parse(written, &again, &error) || again.action != frame.action ||
                       again.request_id != frame.request_id || again.data != frame.data)) {
    std::fprintf(stderr, "a frame that read did not read the same once written back: %s (%s)\n",
                 written.c_str(), error.c_str());
    std::abort();
  }
  // The answer of an access action carries the server session.
  if (!frame.data.isObject()) return 0;
  const Json::Value& session = frame.data["ServerSession"];
  if (session.isString()) velksdk::ServerSession::Parse(session.asString());
  return 0;
}
