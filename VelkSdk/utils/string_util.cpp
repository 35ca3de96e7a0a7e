/*
 * Turns values into text others can parse (joined lists, compact JSON, percent-encoded parameters,
 * hex dumps) and reads the SSRC labels out of an SDP. The UTF-8 check and the UTF-8 repair both
 * step through text with ReadSequence, so they agree on what is ill-formed. ToJsonString checks
 * the whole tree first and copies it only when something in it needs repair.
 * BuildInstanceAccessInfoParam passes its object through ToJsonString and then UrlEncode.
 */
#include "utils/string_util.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include <curl/curl.h>
#include <json/writer.h>

#include "logger/log_utils.h"

namespace velksdk {

// A null entry keeps its place as an empty one: {"a", null, "b"} gives "a,,b".
std::string StringUtil::Join(const char** items, int count) {
  if (!items || count <= 0) return std::string();
  std::string joined;
  for (int i = 0; i < count; ++i) {
    if (i > 0) joined += ",";
    if (items[i]) joined += items[i];
  }
  return joined;
}

std::string StringUtil::Join(const std::vector<std::string>& items, const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += separator;
    joined += items[i];
  }
  return joined;
}

namespace {

// The sequence that starts at text[at]: how many bytes of it are in order
// (at least 1), and whether they make one whole character (Unicode table 3-7).
struct Sequence {
  size_t length;
  bool whole;
};

// The position must lie inside the text. E2 82 41 gives {2, false}: the two bytes in order become
// one replacement and 41 is then read on its own.
Sequence ReadSequence(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {1, true};
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only start an overlong form of an ASCII character;
  // they end up as single bad bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
    // encode a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 needs 90 or more to avoid an overlong form, and F4 stops at 8F because U+10FFFF is the
    // last code point.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {i, false};
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    // Only the second byte has the narrowed range. The offending byte is not counted in the
    // length, so the next call reads it as a possible lead byte.
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return {i, false};
  }
  return {length, true};
}

bool IsWellFormedUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const Sequence sequence = ReadSequence(text, at);
    if (!sequence.whole) return false;
    at += sequence.length;
  }
  return true;
}

bool IsWellFormedTree(const Json::Value& value) {
  if (value.isString()) return IsWellFormedUtf8(value.asString());
  if (value.isArray()) {
    for (const auto& item : value)
      if (!IsWellFormedTree(item)) return false;
  } else if (value.isObject()) {
    // Member names are checked too, since the writer escapes them just like string values.
    for (auto it = value.begin(); it != value.end(); ++it)
      if (!IsWellFormedUtf8(it.name()) || !IsWellFormedTree(*it)) return false;
  }
  return true;
}

// Names that repair to the same text fall together, and the member visited last wins: "\xFF" and
// "\xFE" both become U+FFFD. Numbers, booleans and null are returned as they are.
Json::Value WellFormedTree(const Json::Value& value) {
  if (value.isString()) return StringUtil::ToWellFormedUtf8(value.asString());
  if (value.isArray()) {
    Json::Value copy(Json::arrayValue);
    for (const auto& item : value) copy.append(WellFormedTree(item));
    return copy;
  }
  if (value.isObject()) {
    Json::Value copy(Json::objectValue);
    for (auto it = value.begin(); it != value.end(); ++it)
      copy[StringUtil::ToWellFormedUtf8(it.name())] = WellFormedTree(*it);
    return copy;
  }
  return value;
}

}  // namespace

std::string StringUtil::ToWellFormedUtf8(const std::string& text) {
  std::string out;
  // Only a starting size: each replacement takes three bytes, so a text with bad bytes can grow.
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Sequence sequence = ReadSequence(text, at);
    if (sequence.whole)
      out.append(text, at, sequence.length);
    else
      out += "\xEF\xBF\xBD";
    at += sequence.length;
  }
  return out;
}

std::string StringUtil::ToJsonString(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  // The writer decodes UTF-8 to escape it and takes the bytes after a bad
  // one along as its continuation: bad bytes are replaced first.
  if (!IsWellFormedTree(value)) return Json::writeString(builder, WellFormedTree(value));
  return Json::writeString(builder, value);
}

std::string StringUtil::UrlEncode(const std::string& text) {
  // The buffer is allocated by curl and has to go back through curl_free, hence the deleter. A
  // failed call yields null and so "", the same result as for empty input.
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

std::string StringUtil::BuildInstanceAccessInfoParam(const InstanceAccessInfo& info) {
  // Zero counts as missing for the two numeric fields.
  bool complete = info.Timestamp != 0 && !info.SecretId.empty() && !info.IP.empty() &&
                  !info.Sign.empty() && info.AppId != 0;
  if (!complete) {
    // SecretId and Sign are credentials: only say whether they are there.
    std::ostringstream line;
    line << "BuildInstanceAccessInfoParam() missing required fields Timestamp:" << info.Timestamp
         << " SecretId:" << (info.SecretId.empty() ? "<empty>" : "<set>") << " IP:" << info.IP
         << " Sign:" << (info.Sign.empty() ? "<empty>" : "<set>") << " AppId:" << info.AppId;
    LogUtils::e("StringUtil", line.str());
    return std::string();
  }
  // JsonCpp keeps members sorted by name, so the text starts with AppId and ends with Timestamp
  // whatever the order of these assignments.
  Json::Value object(Json::objectValue);
  object["Timestamp"] = Json::Int64(info.Timestamp);
  object["SecretId"] = info.SecretId;
  object["IP"] = info.IP;
  object["Sign"] = info.Sign;
  object["AppId"] = info.AppId;
  return UrlEncode(ToJsonString(object));
}

std::string StringUtil::ToHexString(const uint8_t* data, size_t length, size_t max_bytes) {
  if (!data || length == 0) return std::string();
  size_t shown = max_bytes < length ? max_bytes : length;
  std::string text;
  // Three characters per byte shown, plus room for the closing note.
  text.reserve(shown * 3 + 48);
  // Two hex digits, a blank and the terminating null fill this exactly.
  char byte[4];
  for (size_t i = 0; i < shown; ++i) {
    std::snprintf(byte, sizeof(byte), "%02X ", data[i]);
    text += byte;
  }
  // The note gives the full length, not the number of bytes shown. When the limit equals the
  // length, nothing is cut and the second form is used.
  if (max_bytes < length) {
    text += "... (truncated, total " + std::to_string(length) + " bytes)";
  } else {
    text += "(total " + std::to_string(length) + " bytes)";
  }
  return text;
}

std::map<std::string, std::string> StringUtil::ParseSsrcLabels(const std::string& sdp) {
  static const std::string kPrefix = "a=ssrc:";
  static const std::string kLabel = " label:";
  std::map<std::string, std::string> labels;
  std::istringstream lines(sdp);
  std::string line;
  while (std::getline(lines, line)) {
    // SDP lines end in CRLF and getline removes only the LF; a CR left behind would become part of
    // the label.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    size_t labelAt = line.find(kLabel);
    if (labelAt == std::string::npos) continue;
    // For "a=ssrc:42 label:v0" the prefix is 7 long and the blank is at 9, so the two characters
    // between them, "42", are the SSRC.
    size_t blank = line.find(' ', kPrefix.size());
    if (blank == std::string::npos) continue;
    std::string ssrc = line.substr(kPrefix.size(), blank - kPrefix.size());
    size_t start = labelAt + kLabel.size();
    size_t end = line.find(' ', start);
    // The label runs to the next blank or the end of the line. A later line for the same SSRC
    // replaces the earlier label.
    labels[ssrc] = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return labels;
}

}  // namespace velksdk
