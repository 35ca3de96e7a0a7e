/*
 * Checks the parsers for Linux system files and the formatting of their results. The parsers take
 * the file contents as text, so most cases use fixed samples and do not depend on the machine.
 * Only the last test asks the running system, and there it can check little more than that values
 * are present.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "utils/system_info_utils.h"

namespace velksdk {
namespace {

TEST(SystemInfoUtilTest, FormatBytesTable) {
  struct Case { uint64_t bytes; const char* text; };
  // Units change at each factor of 1024, so 1023 is still in B and 1536 is 1.50 KB. TB is the
  // largest unit, which is why 2^50 bytes read 1024.00 TB.
  const Case cases[] = {
      {0, "0.00 B"}, {512, "512.00 B"}, {1023, "1023.00 B"}, {1024, "1.00 KB"}, {1536, "1.50 KB"},
      {1048576, "1.00 MB"}, {1ull << 30, "1.00 GB"}, {1ull << 40, "1.00 TB"}, {1ull << 50, "1024.00 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemInfoUtil::FormatBytes(c.bytes), c.text) << c.bytes;
}

TEST(SystemInfoUtilTest, OsReleaseParsing) {
  const std::string debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                             "VERSION_ID=\"12\"\nID=debian\n";
  // ParseOsVersion gives text and ParseOSVersion a struct; the names differ only in case.
  // VERSION_ID stands before ID in this sample, so the key has to match as a whole and not just
  // its ending.
  EXPECT_EQ(SystemInfoUtil::ParseOsVersion(debian), "debian_12");
  OSVersionInfo info = SystemInfoUtil::ParseOSVersion(debian);
  EXPECT_EQ(info.name, "debian");
  EXPECT_EQ(info.major, 12u);
  EXPECT_EQ(info.minor, 0u);
  EXPECT_TRUE(info.is64Bit);
  EXPECT_EQ(info.ToString(), "debian_12.0_0_64");

  OSVersionInfo ubuntu = SystemInfoUtil::ParseOSVersion("ID=ubuntu\nVERSION_ID=\"22.04.3\"\n");
  // The parts are read as numbers, so 04 becomes 4.
  EXPECT_EQ(ubuntu.ToString(), "ubuntu_22.4_3_64");
  OSVersionInfo odd = SystemInfoUtil::ParseOSVersion("ID=x\nVERSION_ID=rolling.2\n");
  // A part that is not a number gives 0, and the part after it is still read.
  EXPECT_EQ(odd.major, 0u);
  EXPECT_EQ(odd.minor, 2u);

  // Empty input falls back to a fixed name here, while the struct form leaves its name empty.
  EXPECT_EQ(SystemInfoUtil::ParseOsVersion(""), "Linux");
  EXPECT_EQ(SystemInfoUtil::ParseOSVersion("").name, "");
  EXPECT_EQ(SystemInfoUtil::ParseOsVersion("ID=arch\n"), "arch");
}

TEST(SystemInfoUtilTest, CpuInfoParsing) {
  // The four entries hold two distinct pairs of physical id and core id, 0/0 and 0/1, hence two
  // cores and four logical processors. The last entry has no blank line after it and must still
  // count.
  const std::string twoCoresFourThreads =
      "processor\t: 0\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 0\n\n"
      "processor\t: 1\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 1\n\n"
      "processor\t: 2\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 0\n\n"
      "processor\t: 3\nmodel name\t: Test CPU 9000\nphysical id\t: 0\ncore id\t\t: 1\n";
  CPUInfo cpu = SystemInfoUtil::ParseCPUInfo(twoCoresFourThreads);
  EXPECT_EQ(cpu.brand, "Test CPU 9000");
  EXPECT_EQ(cpu.physicalCores, 2);
  EXPECT_EQ(cpu.logicalProcessors, 4);
  EXPECT_EQ(cpu.ToString(), "Test CPU 9000 [x64] Processors: 1, Cores: 2, Logical Processors: 4");

  CPUInfo empty = SystemInfoUtil::ParseCPUInfo("");
  EXPECT_EQ(empty.brand, "Unknown CPU");
  EXPECT_EQ(empty.physicalCores, 0);
}

TEST(SystemInfoUtilTest, MemInfoParsing) {
  // The kB figures are multiplied by 1024. The available amount comes from MemAvailable, not
  // MemFree.
  MemoryInfo mem = SystemInfoUtil::ParseMemoryInfo("MemTotal:       16384 kB\nMemFree: 1 kB\nMemAvailable:    8192 kB\n");
  EXPECT_EQ(mem.totalPhysical, 16384ull * 1024);
  EXPECT_EQ(mem.availablePhysical, 8192ull * 1024);
  EXPECT_EQ(mem.totalVirtual, 0u);
  EXPECT_EQ(mem.ToString(),
            "Physical Memory: 16.00 MB (Available: 8.00 MB), Virtual Memory: 0.00 B (Available: 0.00 B)");
}

TEST(SystemInfoUtilTest, DeviceIdAndLiveFacts) {
  EXPECT_EQ(SystemInfoUtil::ParseDeviceId(""), "NONE");
  EXPECT_EQ(SystemInfoUtil::ParseDeviceId("0123abcd\n"), "0123abcd");
  // A longer id is cut to 63 characters.
  EXPECT_EQ(SystemInfoUtil::ParseDeviceId(std::string(100, 'a')).size(), 63u);

  EXPECT_EQ(SystemInfoUtil::GetProcessId(), std::to_string(::getpid()));
  EXPECT_FALSE(SystemInfoUtil::GetDeviceId().empty());
  EXPECT_GT(SystemInfoUtil::GetCPUInfo().logicalProcessors, 0);
  EXPECT_GT(SystemInfoUtil::GetMemoryInfo().totalPhysical, 0u);
  EXPECT_FALSE(SystemInfoUtil::GetOsVersion().empty());
}

}  // namespace
}  // namespace velksdk
