#pragma once

#include <cstdint>
#include <string>

#include "utils/system_info_types.h"

namespace velksdk {

// Facts about this machine for the common fields of reports. The file
// arguments of the Parse functions let them be checked on any machine.
class SystemInfoUtil {
 public:
  // "<ID>_<VERSION_ID>" from /etc/os-release (for example debian_12).
  static std::string GetOsVersion();
  static OSVersionInfo GetOSVersion();
  static CPUInfo GetCPUInfo();
  static MemoryInfo GetMemoryInfo();
  static std::string FormatBytes(uint64_t bytes);
  // The machine id from /etc/machine-id; "NONE" when absent.
  static std::string GetDeviceId();
  static std::string GetProcessId();

  static std::string ParseOsVersion(const std::string& osReleaseText);
  static OSVersionInfo ParseOSVersion(const std::string& osReleaseText);
  static CPUInfo ParseCPUInfo(const std::string& cpuinfoText);
  static MemoryInfo ParseMemoryInfo(const std::string& meminfoText);
  static std::string ParseDeviceId(const std::string& machineIdText);
};

}  // namespace velksdk
