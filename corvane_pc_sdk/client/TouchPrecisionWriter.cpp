/*
 * Rewrites JSON text so that reals have a fixed six-decimal form. formatJsonFloatFields parses the
 * text, rounds the listed members of each "coords" element, and passes the tree to
 * formatJsonWithPrecision, which collects the output of the recursive formatJsonValue. Numbers
 * elsewhere keep their type: integers are written without decimals, reals with six.
 */
#include "client/TouchPrecisionWriter.h"

#include "core/engine/JsonRead.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace corvane {
namespace {

const char* const kRoundedMembers[] = {"x", "y", "pressure", "size", "orientation"};

void writeString(std::ostream& out, const std::string& text) {
  out << '"';
  // Unsigned, because a signed char would make bytes from 0x80 up negative and send them into the
  // branch for control characters.
  for (unsigned char c : text) {
    switch (c) {
      case '\b': out << "\\b"; break;
      case '\t': out << "\\t"; break;
      case '\n': out << "\\n"; break;
      case '\f': out << "\\f"; break;
      case '\r': out << "\\r"; break;
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out << escaped;
        } else {
          out << static_cast<char>(c);  // bytes of 0x80 and above go out as they are
        }
    }
  }
  out << '"';
}

}  // namespace

std::string formatJsonFloatFields(const std::string& json) {
  Json::Value root;
  if (!parseJson(json, root)) return json;
  if (root.isObject() && root.isMember("coords") && root["coords"].isArray()) {
    for (auto& coord : root["coords"]) {
      if (!coord.isObject()) continue;
      for (const char* member : kRoundedMembers) {
        // Missing members are not added, and text or null values stay as they are.
        if (!coord.isMember(member) || !coord[member].isNumeric()) continue;
        // Assigning a double also turns an integer into a real, so x = 5 is written as 5.000000.
        // 0.12345678 becomes 0.123457.
        coord[member] = std::round(coord[member].asDouble() * 1000000.0) / 1000000.0;
      }
    }
  }
  return formatJsonWithPrecision(root);
}

std::string formatJsonWithPrecision(const Json::Value& value) {
  std::ostringstream out;
  formatJsonValue(out, value, 0);
  return out.str();
}

// Calls itself for array elements and object members, appending to the same stream, so nested
// values need no temporary strings.
void formatJsonValue(std::ostream& out, const Json::Value& value, int depth) {
  switch (value.type()) {
    case Json::nullValue: out << "null"; break;
    case Json::intValue: out << value.asInt64(); break;
    case Json::uintValue: out << value.asUInt64(); break;
    case Json::realValue: {
      // Fixed notation can be long: the largest double has 309 digits before the point, and sign,
      // point, six decimals and the terminator still fit.
      char text[512];
      std::snprintf(text, sizeof text, "%.6f", value.asDouble());
      out << text;
      break;
    }
    case Json::stringValue: writeString(out, value.asString()); break;
    case Json::booleanValue: out << (value.asBool() ? "true" : "false"); break;
    case Json::arrayValue: {
      out << '[';
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        if (i > 0) out << ',';
        formatJsonValue(out, value[i], depth + 1);
      }
      out << ']';
      break;
    }
    case Json::objectValue: {
      out << '{';
      bool first = true;
      for (const auto& key : value.getMemberNames()) {  // the map keeps byte order
        if (!first) out << ',';
        first = false;
        out << '"' << key << "\":";
        formatJsonValue(out, value[key], depth + 1);
      }
      out << '}';
      break;
    }
  }
}

}  // namespace corvane
