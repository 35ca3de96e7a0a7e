// A text frame of the cloud-rendering accelerator: {"Action", "Data", "RequestId"}.
// A frame that reads must read again, the same, once written back.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/network/websocket_frame.h"
#include "utils/server_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  velksdk::WebSocketFrame frame;
  std::string error;
  if (!velksdk::WebSocketFrame::Parse(text, &frame, &error)) return 0;

  const std::string written = velksdk::WebSocketFrame::Build(frame.action, frame.data, frame.request_id);
  velksdk::WebSocketFrame again;
  if (!velksdk::WebSocketFrame::Parse(written, &again, &error) || again.action != frame.action ||
      again.request_id != frame.request_id || again.data != frame.data) {
    std::fprintf(stderr, "a frame that read did not read the same once written back: %s (%s)\n",
                 written.c_str(), error.c_str());
    std::abort();
  }
  // The answer of an access action carries the server session.
  const Json::Value& session = frame.data["ServerSession"];
  if (session.isString()) velksdk::ServerSession::Parse(session.asString());
  return 0;
}
