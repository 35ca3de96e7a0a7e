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

bool isUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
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
