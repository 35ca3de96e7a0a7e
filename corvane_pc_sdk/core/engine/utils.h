#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// Small functions the whole library shares.
namespace corvane::utils {

int64_t getTimeInSeconds();
int64_t getTimeInMilliseconds();
int64_t getTimeInMicroseconds();

// UTF-8 <-> wide (UTF-32) text; invalid input gives an empty string.
std::wstring U2W(const std::string& text);
std::string W2U(const std::wstring& text);

// Splits at any one of the separator characters, dropping empty pieces.
// False (and an empty vector) for an empty text or separator string.
bool stringSplit(std::vector<std::string>& out, const std::string& text, const std::string& separators);

// Compact one-line JSON followed by a line feed.
std::string toJsonString(const Json::Value& value);

// Creates the directory and its missing parents; true when it exists after.
bool createDirectory(const std::wstring& path);

float random();
int randomInt(int min, int max);

// Platform identity helpers that have no source on this platform.
std::string uuid();
std::string getMachineGuid();
std::wstring readIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key);
void writeIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value);

std::wstring toUpper(const std::wstring& text);
std::wstring toLower(const std::wstring& text);

// True for a space or a line feed (not for a carriage return).
bool IsNewlineOrCarriageReturn(wchar_t c);
// Removes every space and line feed in place.
void removeLegalCharater(std::string& text);
void removeLegalCharater(std::wstring& text);

}  // namespace corvane::utils
