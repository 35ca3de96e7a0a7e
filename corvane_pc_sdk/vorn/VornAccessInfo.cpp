/*
 * Reads, refreshes and rewrites the base64 JSON credential of a session, and generates random ids.
 * Both functions that take base64 text decode it through one helper, which logs failures under the
 * caller's name, and time members go through parseTimeMs. JsonCpp throws when a value has an
 * unsuitable type, so the readers catch that and report failure or return their input. Nothing
 * here talks to the network: the refresh functions only build a request body and apply a reply.
 */
#include "VornAccessInfo.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <random>

#include "VornJson.h"
#include "core/engine/AESUtil.h"
#include "core/engine/JsonRead.h"
#include "core/engine/Log.h"
#include "core/engine/utils.h"

namespace corvane {
namespace {

// timegm takes the fields as UTC whatever the machine's time zone: "1970-01-01T00:01:00" gives 60
// seconds, returned as 60000.
int64_t fromDateTime(const std::string& text, int64_t fallback) {
  std::tm parts{};
  if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts)) return fallback;
  return static_cast<int64_t>(timegm(&parts)) * 1000;
}

// True for empty text, so the caller rules that out first. A sign is not a digit: "-5" is tried as
// a date and ends as the fallback.
bool allDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The base64 decoder skips foreign characters and cannot fail; nothing decoded counts as failure.
bool decodeAccessJson(const std::string& text, Json::Value& out, const char* who) {
  const std::string bytes = AESUtil::Base64Decode(text);
  if (bytes.empty()) {
    error("{}: base64 decode failed", who);
    return false;
  }
  std::string errors;
  if (!parseJson(bytes, out, {}, &errors)) {
    error("{}: json parse failed: {}", who, errors);
    return false;
  }
  return true;
}

}  // namespace

int64_t parseTimeMs(const Json::Value& value, int64_t fallback) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64();
    case Json::uintValue:
      return static_cast<int64_t>(value.asUInt64());
    case Json::realValue: {
      // Cuts toward zero, so 1500.9 becomes 1500. NaN and infinity survive this and are caught by
      // the next test.
      const double real = std::trunc(value.asDouble());
      if (!std::isfinite(real)) return fallback;
      // Out of range saturates rather than overflowing.
      if (real >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
      // Both literals have the magnitude 2^63. The positive one is one above the largest int64_t,
      // so equality has to saturate too.
      if (real <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(real);
    }
    case Json::stringValue: {
      const std::string text = value.asString();
      if (text.empty()) return fallback;
      if (allDigits(text)) {
        int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // from_chars reports overflow instead of wrapping, so a string of twenty nines yields the
        // fallback.
        return error == std::errc() && end == text.data() + text.size() ? number : fallback;
      }
      return fromDateTime(text, fallback);
    }
    default:
      return fallback;
  }
}

bool VornAccessInfo::parseFromBase64(const std::string& text) {
  Json::Value root;
  if (!decodeAccessJson(text, root, "VornAccessInfo")) return false;
  try {
    base_url = root["base_url"].asString();
    token = root["token"].asString();
    refresh_token = root["refresh_token"].asString();
    // An absent or unreadable time becomes 0, which needsRefresh treats as due.
    expires_at = root.isMember("expires_at") ? parseTimeMs(root["expires_at"], 0) : 0;
    refresh_expires_at = root.isMember("refresh_expires_at") ? parseTimeMs(root["refresh_expires_at"], 0) : 0;
    room_id = root["room_id"].asString();
    uid = root["uid"].asString();
  } catch (const std::exception& e) {
    error("VornAccessInfo: json parse failed: {}", e.what());
    return false;
  }
  // Only these three are required; an empty refresh_token or uid is accepted.
  if (base_url.empty() || token.empty() || room_id.empty()) {
    error("VornAccessInfo: missing required field (base_url/token/room_id)");
    return false;
  }
  return true;
}

// The margin is inclusive: expiry 100000, now 70000 and margin 30000 leave exactly 30000, so a
// refresh is due. Without an expiry it is due at every call.
bool VornAccessInfo::needsRefresh(int64_t nowMs, int64_t marginMs) const {
  return expires_at <= 0 || expires_at - nowMs <= marginMs;
}

std::string VornBuildRefreshBody(const std::string& refreshToken) {
  Json::Value body(Json::objectValue);
  body["refresh_token"] = refreshToken;
  return vornWriteCompact(body);
}

bool VornParseRefreshResponse(const std::string& body, VornAccessInfo& info) {
  Json::Value root;
  std::string errors;
  if (!parseJson(body, root, {}, &errors)) {
    error("VornParseRefreshResponse: json parse failed: {}", errors);
    return false;
  }
  // Read everything first so that a malformed reply applies nothing.
  VornAccessInfo next = info;
  try {
    // An absent or empty token keeps the current one, so a reply may renew only part of the
    // credential.
    const std::string token = root["token"].asString();
    if (!token.empty()) next.token = token;
    const std::string refreshToken = root["refresh_token"].asString();
    if (!refreshToken.empty()) next.refresh_token = refreshToken;
    // The old expiry is the fallback, so an unreadable time does not erase it.
    if (root.isMember("expires_at")) next.expires_at = parseTimeMs(root["expires_at"], info.expires_at);
    if (root.isMember("refresh_expires_at")) {
      next.refresh_expires_at = parseTimeMs(root["refresh_expires_at"], info.refresh_expires_at);
    }
  } catch (const std::exception& e) {
    error("VornParseRefreshResponse: json parse failed: {}", e.what());
    return false;
  }
  info = next;
  return true;
}

std::string VornRewriteAccessInfoRoom(const std::string& accessInfoBase64, const std::string& room) {
  if (room.empty()) return accessInfoBase64;
  Json::Value root;
  if (!decodeAccessJson(accessInfoBase64, root, "VornRewriteAccessInfoRoom")) return accessInfoBase64;
  try {
    // For the same room the caller gets its exact input back, not a re-encoded equivalent.
    if (root["room_id"].asString() == room) return accessInfoBase64;
    // Only this member changes; others survive the round trip, even those VornAccessInfo does not
    // know.
    root["room_id"] = room;
  } catch (const std::exception& e) {
    error("VornRewriteAccessInfoRoom: json parse failed: {}", e.what());
    return accessInfoBase64;
  }
  return AESUtil::Base64Encode(utils::toJsonString(root));
}

std::string VornGenerateUuidV4() {
  // All 128 bits from the random device: a 32-bit seed would allow only 2^32 ids.
  std::random_device device("/dev/urandom");
  uint8_t bytes[16];
  for (int word = 0; word < 4; ++word) {
    const uint32_t value = device();
    // Each 32-bit word fills four bytes, highest first, so four words give all sixteen.
    for (int i = 0; i < 4; ++i) bytes[word * 4 + i] = uint8_t(value >> (24 - 8 * i));
  }
  // Version and variant bits overwrite six random ones: 0xAB in byte 6 becomes 0x4B, and 0xFF in
  // byte 8 becomes 0xBF.
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);

  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10; with 32 hex digits that makes the 36 characters
    // reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace corvane
