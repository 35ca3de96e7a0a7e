#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velksdk {

// Path and file helpers of the library. Paths are UTF-8; an empty path fails
// every query and operation without touching the file system. Nothing here logs
// (the logger itself is built on these).
class FileUtils {
 public:
  static std::string GetPathSeparator();
  static std::string JoinPath(const std::string& a, const std::string& b);
  static std::string GetTempDir();
  static std::string GetHomeDir();
  // The per-user data folder: $XDG_DATA_HOME, else ~/.local/share.
  static std::string GetLocalAppDataDir();
  // <data folder>/VelkSdk[/sub]; not created here.
  static std::string GetSdkDataDir(const std::string& sub = std::string());

  static bool DirectoryExists(const std::string& path);
  static bool CreateDirectoryRecursive(const std::string& path, mode_t mode = 0755);
  static bool FileExists(const std::string& path);
  static uint64_t GetFileSize(const std::string& path);
  static bool RemoveFile(const std::string& path);
  static bool RenameFile(const std::string& from, const std::string& to);
  static std::vector<std::string> ListFiles(const std::string& directory);
};

}  // namespace velksdk
