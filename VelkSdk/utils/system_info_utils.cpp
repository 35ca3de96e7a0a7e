/*
 * Collects facts about the machine from Linux text files. The Get functions that need a file pass
 * it through ReadText to the matching Parse function, which works on text alone. A file that
 * cannot be opened reads as empty text, and the parsers turn that into fallbacks such as "Linux",
 * "Unknown CPU", zeros or "NONE". Nothing is cached, so each call reads its file again.
 */
#include "utils/system_info_utils.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace velksdk {
namespace {

constexpr const char* kNone = "NONE";

// Reads up to the limit instead of asking for the file size, because files under /proc report a
// size of 0. Text beyond the limit is dropped.
std::string ReadText(const char* path, size_t limit = 1 << 20) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string text(limit, '\0');
  in.read(&text[0], static_cast<std::streamsize>(limit));
  // A file shorter than the limit ends the read early; gcount then tells how much of the buffer is
  // real text.
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

std::string Unquote(std::string value) {
  value = Trim(value);
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// Value of KEY=value in os-release text, "" when absent.
std::string OsReleaseField(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The "=" is part of the comparison and the match starts at the line's beginning, so "ID" does
    // not pick up "VERSION_ID=" and "VERSION" would not either. The first match wins.
    if (line.compare(0, key.size() + 1, key + "=") == 0) return Unquote(line.substr(key.size() + 1));
  }
  return std::string();
}

// "key : value" lines as in /proc/cpuinfo and /proc/meminfo.
std::pair<std::string, std::string> SplitField(const std::string& line) {
  // Only the first colon splits, so later ones stay in the value. A line without a colon gives two
  // empty strings, which match no key.
  size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  return {Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))};
}

// Any character that is not a digit makes the whole part 0, so "4-beta" gives 0 and not 4.
uint32_t NumberOrZero(const std::string& part) {
  if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 10));
}

}  // namespace

std::string SystemInfoUtil::ParseOsVersion(const std::string& osReleaseText) {
  std::string id = OsReleaseField(osReleaseText, "ID");
  if (id.empty()) return "Linux";
  std::string version = OsReleaseField(osReleaseText, "VERSION_ID");
  return version.empty() ? id : id + "_" + version;
}

OSVersionInfo SystemInfoUtil::ParseOSVersion(const std::string& osReleaseText) {
  OSVersionInfo info;
  info.is64Bit = sizeof(void*) == 8;
  info.name = OsReleaseField(osReleaseText, "ID");
  std::string version = OsReleaseField(osReleaseText, "VERSION_ID");
  // Without an ID the version numbers stay 0, even if VERSION_ID is there.
  if (info.name.empty()) return info;
  uint32_t* parts[] = {&info.major, &info.minor, &info.patch};
  std::istringstream in(version);
  std::string part;
  for (uint32_t* target : parts) {
    // "22.04.3" gives 22, 4 and 3; "12" fills only the major number, and a fourth part is ignored.
    if (!std::getline(in, part, '.')) break;
    *target = NumberOrZero(part);
  }
  return info;
}

CPUInfo SystemInfoUtil::ParseCPUInfo(const std::string& cpuinfoText) {
  CPUInfo info;
  // The processor count and the architecture are fixed here, not read from the text.
  info.processors = 1;
  info.architecture = "x64";
  // The set counts a core once however many logical CPUs share it: two CPUs that both report (0,
  // 3) add one entry.
  std::set<std::pair<std::string, std::string>> cores;  // (physical id, core id)
  std::string physicalId;
  std::istringstream lines(cpuinfoText);
  std::string line;
  while (std::getline(lines, line)) {
    auto [key, value] = SplitField(line);
    if (key == "processor") {
      ++info.logicalProcessors;
    } else if (key == "model name" && info.brand.empty()) {
      info.brand = value;
    } else if (key == "physical id") {
      // Remembered for the "core id" line that follows in the same block. Core ids repeat between
      // packages, so the pair is needed to tell them apart.
      physicalId = value;
    } else if (key == "core id") {
      cores.emplace(physicalId, value);
    }
  }
  if (info.brand.empty()) info.brand = "Unknown CPU";
  // Without topology lines (some virtual machines) every logical CPU counts as a core.
  info.physicalCores = cores.empty() ? info.logicalProcessors : static_cast<int>(cores.size());
  return info;
}

MemoryInfo SystemInfoUtil::ParseMemoryInfo(const std::string& meminfoText) {
  MemoryInfo info;
  std::istringstream lines(meminfoText);
  std::string line;
  while (std::getline(lines, line)) {
    // A value such as "16384 kB" parses up to the blank and becomes 16384 * 1024 = 16777216 bytes.
    // The virtual amounts are not set and stay 0.
    auto [key, value] = SplitField(line);
    // Values are in kB.
    uint64_t bytes = std::strtoull(value.c_str(), nullptr, 10) * 1024ull;
    if (key == "MemTotal") info.totalPhysical = bytes;
    else if (key == "MemAvailable") info.availablePhysical = bytes;
  }
  return info;
}

std::string SystemInfoUtil::ParseDeviceId(const std::string& machineIdText) {
  std::string id = Trim(machineIdText);
  if (id.empty()) return kNone;
  // At most 63 characters are kept; a shorter id is returned whole.
  return id.substr(0, 63);
}

std::string SystemInfoUtil::GetOsVersion() { return ParseOsVersion(ReadText("/etc/os-release")); }

OSVersionInfo SystemInfoUtil::GetOSVersion() { return ParseOSVersion(ReadText("/etc/os-release")); }

// The larger limit allows for the block that this file repeats for each logical CPU.
CPUInfo SystemInfoUtil::GetCPUInfo() { return ParseCPUInfo(ReadText("/proc/cpuinfo", 4 << 20)); }

MemoryInfo SystemInfoUtil::GetMemoryInfo() { return ParseMemoryInfo(ReadText("/proc/meminfo")); }

std::string SystemInfoUtil::GetDeviceId() { return ParseDeviceId(ReadText("/etc/machine-id", 256)); }

std::string SystemInfoUtil::GetProcessId() { return std::to_string(::getpid()); }

std::string SystemInfoUtil::FormatBytes(uint64_t bytes) {
  static const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Stops at TB, the last unit, so larger amounts keep growing in number: 1536 gives "1.50 KB",
  // 2048 TB stays "2048.00 TB".
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f %s", value, kUnits[unit]);
  return text;
}

}  // namespace velksdk
