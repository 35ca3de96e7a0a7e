/*
 * Writes JSON on one line; the empty indentation makes JsonCpp omit whitespace.
 */
#include "VornJson.h"

#include <json/writer.h>

namespace corvane {

std::string vornWriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace corvane
