/*
 * Works out the library's per-user folders and wraps POSIX file calls so that failure shows in the
 * return value as false, 0 or an empty list. The folder functions build on each other: the SDK
 * folder lies in the data folder, which falls back to the home folder, which falls back to the
 * temporary one. The environment is read again on each call.
 */
#include "utils/file_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velksdk {
namespace {

// Unset and empty variables look the same to callers, so a variable set to nothing also leads to
// the fallback.
std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string UserDatabaseHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 when there is no fixed limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry and leaves the result null, so both are
  // tested. The strings of the entry lie in the buffer, and returning pw_dir as a string copies it
  // in time.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  return std::string();
}

}  // namespace

std::string FileUtils::GetPathSeparator() { return "/"; }

std::string FileUtils::JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  char last = a.back();
  // A trailing backslash counts as a separator too. A leading slash in the second part is kept:
  // "a" and "/b" give "a//b".
  if (last == '/' || last == '\\') return a + b;
  return a + "/" + b;
}

std::string FileUtils::GetTempDir() {
  std::string tmp = EnvOrEmpty("TMPDIR");
  return tmp.empty() ? "/tmp" : tmp;
}

std::string FileUtils::GetHomeDir() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  home = UserDatabaseHome();
  if (!home.empty()) return home;
  return GetTempDir();
}

std::string FileUtils::GetLocalAppDataDir() {
  std::string xdg = EnvOrEmpty("XDG_DATA_HOME");
  // XDG base directories: a relative value is to be ignored.
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  return JoinPath(GetHomeDir(), ".local/share");
}

std::string FileUtils::GetSdkDataDir(const std::string& sub) {
  std::string dir = JoinPath(GetLocalAppDataDir(), "VelkSdk");
  return sub.empty() ? dir : JoinPath(dir, sub);
}

bool FileUtils::DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::CreateDirectoryRecursive(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  size_t slash = path.find_last_of("/\\");
  // Creates the parents first: "/a/b/c" leads to "/a", then "/a/b". The recursion ends at an
  // existing folder, at a name without a slash or just below the root. With a trailing slash,
  // "/a/b/" creates "/a/b" as its parent, and the check after the failed mkdir then succeeds.
  if (slash != std::string::npos && slash != 0) {
    if (!CreateDirectoryRecursive(path.substr(0, slash), mode)) return false;
  }
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // Somebody else may have created it in the meantime.
  return DirectoryExists(path);
}

bool FileUtils::FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as existing, and so does a directory.
  return ::lstat(path.c_str(), &st) == 0;
}

uint64_t FileUtils::GetFileSize(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st {};
  // A result of 0 can mean an empty file or a failed query.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool FileUtils::RemoveFile(const std::string& path) {
  if (path.empty()) return false;
  return std::remove(path.c_str()) == 0;
}

bool FileUtils::RenameFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  // On POSIX this replaces an existing target file in one step, but fails between file systems.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> FileUtils::ListFiles(const std::string& directory) {
  std::vector<std::string> names;
  if (directory.empty()) return names;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Tests the entry itself, so links and subfolders are left out. The names come without the
    // directory and in no particular order.
    if (::lstat(JoinPath(directory, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

}  // namespace velksdk
