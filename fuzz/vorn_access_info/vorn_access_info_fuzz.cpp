// The Vorn access information the SDK host hands out (base64 JSON) and the
// token refresh reply applied onto it, plus the room rewrite of the same text.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/ReadJson.h"
#include "vorn/VornAccessInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  corvane::VornAccessInfo info;
  if (info.parseFromBase64(text)) info.needsRefresh(1767000000000, 60000);
  corvane::VornRewriteAccessInfoRoom(text, "dr-EMU0001");
  corvane::VornParseRefreshResponse(text, info);

  Json::Value value;
  if (orvo::fuzz::readJson(text, value)) {
    corvane::parseTimeMs(value, -1);
    if (value.isObject()) {
      for (const auto& name : value.getMemberNames()) corvane::parseTimeMs(value[name], -1);
    }
  }
  return 0;
}
