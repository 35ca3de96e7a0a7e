// Replies of the Vorn signalling service: a create refused for admission (429,
// 503, 502 with or without a plain reason) and the gzip body of a batch create.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/ReadJson.h"
#include "vorn/VornGzip.h"
#include "vorn/VornSignaling.h"

namespace {

constexpr size_t kReplyCap = 8 * 1024 * 1024;

void readRejection(const std::string& body) {
  for (int status : {429, 503, 502, 200}) {
    corvane::VornSignaling::retryableCreateRejection(status, body, false);
    corvane::VornSignaling::retryableCreateRejection(status, body, true);
  }
}

// The members a batch reply's items are read by.
void readBatch(const std::string& json) {
  Json::Value root;
  if (!orvo::fuzz::readJson(json, root) || !root.isObject()) return;
  const Json::Value& results = root["results"];
  if (!results.isArray()) return;
  for (const Json::Value& element : results) {
    if (!element.isObject()) continue;
    const Json::Value& answer = element["answer"];
    if (answer.isString()) readRejection(answer.asString());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  readRejection(body);
  std::string json;
  if (corvane::vornGzipDecompress(body, json, kReplyCap)) readBatch(json);
  readBatch(body);
  return 0;
}
