/*
 * Joins the fields of the system records into one-line texts; the memory amounts go through
 * SystemInfoUtil::FormatBytes for their units.
 */
#include "utils/system_info_types.h"

#include "utils/system_info_utils.h"

namespace velksdk {

// Name "debian" with version 12.0, patch 0 and 64 bits gives "debian_12.0_0_64"; the additional
// part, when set, goes before the bit width.
std::string OSVersionInfo::ToString() const {
  std::string text = name + "_" + std::to_string(major) + "." + std::to_string(minor) + "_" +
                     std::to_string(patch);
  if (!additional.empty()) text += "_" + additional;
  text += is64Bit ? "_64" : "_32";
  return text;
}

std::string CPUInfo::ToString() const {
  return brand + " [" + architecture + "]" + " Processors: " + std::to_string(processors) +
         ", Cores: " + std::to_string(physicalCores) +
         ", Logical Processors: " + std::to_string(logicalProcessors);
}

// Amounts that were not filled in show as "0.00 B".
std::string MemoryInfo::ToString() const {
  return "Physical Memory: " + SystemInfoUtil::FormatBytes(totalPhysical) +
         " (Available: " + SystemInfoUtil::FormatBytes(availablePhysical) +
         "), Virtual Memory: " + SystemInfoUtil::FormatBytes(totalVirtual) +
         " (Available: " + SystemInfoUtil::FormatBytes(availableVirtual) + ")";
}

}  // namespace velksdk
