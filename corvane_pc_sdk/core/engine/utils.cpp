/*
 * Shared helpers for clock readings, text conversion, splitting, JSON output, directories and
 * random numbers. Both text conversions go through one iconv template, and createDirectory relies
 * on them to turn its wide path into UTF-8. The random functions draw from the shared
 * g_randomUtil. The identity and ini helpers return empty strings or do nothing.
 */
#include "core/engine/utils.h"

#include "core/engine/RandomUtil.h"

#include <json/writer.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace corvane::utils {
namespace {

template <class Duration>
int64_t sinceEpoch() {
  // Wall-clock time, so readings can jump when the system clock is set. The cast truncates: 1,999
  // ms reads as 1 s.
  return std::chrono::duration_cast<Duration>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// glibc's iconv checks both directions strictly (broken sequences, surrogates,
// values past U+10FFFF), which is what the conversions promise.
template <class Out, class In>
Out convert(const In& input, const char* to, const char* from) {
  if (input.empty()) return Out();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Out();
  std::string in(reinterpret_cast<const char*>(input.data()), input.size() * sizeof(typename In::value_type));
  // Four bytes per input element is enough both ways: a UTF-8 byte yields at most one 4-byte wide
  // character, and a wide character at most 4 UTF-8 bytes.
  std::string out(input.size() * 4 + 8, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // A partial result is discarded, so callers get the whole text or nothing.
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return Out();
  size_t bytes = out.size() - outLeft;
  using Char = typename Out::value_type;
  // The count is in bytes: "abc" converted to wide text fills 12 bytes and gives a length of 3.
  Out result(bytes / sizeof(Char), Char());
  std::copy_n(out.data(), bytes, reinterpret_cast<char*>(result.data()));
  return result;
}

}  // namespace

int64_t getTimeInSeconds() { return sinceEpoch<std::chrono::seconds>(); }
int64_t getTimeInMilliseconds() { return sinceEpoch<std::chrono::milliseconds>(); }
int64_t getTimeInMicroseconds() { return sinceEpoch<std::chrono::microseconds>(); }

std::wstring U2W(const std::string& text) { return convert<std::wstring>(text, "WCHAR_T", "UTF-8"); }

std::string W2U(const std::wstring& text) {
  // iconv encodes values past U+10FFFF too; those are no code points.
  for (wchar_t c : text)
    if (static_cast<uint32_t>(c) > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::string();
  return convert<std::string>(text, "UTF-8", "WCHAR_T");
}

bool stringSplit(std::vector<std::string>& out, const std::string& text, const std::string& separators) {
  out.clear();
  if (text.empty() || separators.empty()) return false;
  std::string piece;
  for (char c : text) {
    if (separators.find(c) != std::string::npos) {
      // Neighbouring separators leave piece empty, so "a,,b," split at "," gives "a" and "b".
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has no specified content, so it is cleared before reuse.
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  // Text made of separators alone still returns true, with an empty vector.
  return true;
}

std::string toJsonString(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value) + "\n";
}

bool createDirectory(const std::wstring& path) {
  if (path.empty()) return false;
  std::string utf8 = W2U(path);
  if (utf8.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(utf8, ec);
  // create_directories returns false for a directory that already exists, so the error code
  // decides instead.
  return !ec;
}

float random() { return static_cast<float>(g_randomUtil.nextDouble()); }

int randomInt(int min, int max) { return g_randomUtil.nextInt(min, max); }

std::string uuid() { return std::string(); }

std::string getMachineGuid() { return std::string(); }

std::wstring readIniValue(const std::wstring&, const std::wstring&, const std::wstring&) { return std::wstring(); }

void writeIniValue(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) {}

// Changes ASCII letters only, whatever the locale.
std::wstring toUpper(const std::wstring& text) {
  std::wstring result = text;
  for (auto& c : result)
    if (c >= L'a' && c <= L'z') c = c - L'a' + L'A';
  return result;
}

std::wstring toLower(const std::wstring& text) {
  std::wstring result = text;
  for (auto& c : result)
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  return result;
}

bool IsNewlineOrCarriageReturn(wchar_t c) { return c == L' ' || c == L'\n'; }

void removeLegalCharater(std::string& text) {
  // Multi-byte UTF-8 characters survive, since their bytes are all 0x80 or above and match neither
  // a space nor a line feed.
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return IsNewlineOrCarriageReturn(static_cast<unsigned char>(c)); }),
             text.end());
}

void removeLegalCharater(std::wstring& text) {
  text.erase(std::remove_if(text.begin(), text.end(), IsNewlineOrCarriageReturn), text.end());
}

}  // namespace corvane::utils
