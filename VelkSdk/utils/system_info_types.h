/*
 * Plain records of operating system, processor and memory facts, each with a one-line text form.
 */
#pragma once

#include <cstdint>
#include <string>

namespace velksdk {

struct OSVersionInfo {
  std::string name;
  std::string additional;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
  bool is64Bit = false;
  std::string ToString() const;
};

struct CPUInfo {
  std::string brand;
  int processors = 0;
  int physicalCores = 0;
  int logicalProcessors = 0;
  std::string architecture;
  std::string ToString() const;
};

struct MemoryInfo {
  // All four amounts are in bytes; 0 also stands for an amount that was not filled in.
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalVirtual = 0;
  uint64_t availableVirtual = 0;
  std::string ToString() const;
};

}  // namespace velksdk
