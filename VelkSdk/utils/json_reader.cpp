/*
 * Wraps jsoncpp's reader so that a reported error and a thrown one both end as false with a
 * reason.
 */
#include "utils/json_reader.h"

#include <exception>
#include <memory>

#include <json/reader.h>

namespace velksdk {

bool JsonReader::Parse(const std::string& text, Json::Value* out, std::string* error) {
  std::string errors;
  bool ok = false;
  try {
    Json::CharReaderBuilder builder;
    // Has to be set before newCharReader, which builds the reader from the settings.
    builder["stackLimit"] = kMaxDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    ok = reader->parse(text.data(), text.data() + text.size(), out, &errors);
  } catch (const std::exception& e) {
    // jsoncpp throws Json::RuntimeError past the stack limit.
    errors = e.what();
  } catch (...) {
    errors = "unknown error while reading JSON";
  }
  // A failed parse may have filled part of the document; clearing it keeps callers from reading
  // half a result.
  if (!ok) {
    *out = Json::Value();
    if (errors.empty()) errors = "not JSON";
  }
  if (error) *error = ok ? std::string() : errors;
  return ok;
}

}  // namespace velksdk
