/*
 * Checks path joining, the choice of data, home and temporary folders, and the basic file
 * operations against the real file system. The folder tests change environment variables through
 * ScopedEnv, whose nested scopes undo themselves in reverse order. The file tests work in a new
 * folder from MakeTempDir.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "utils/file_utils.h"

namespace velksdk {
namespace {

// Sets a variable, or removes it when `value` is null, and puts the earlier state back at the end
// of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Kept apart from `old_` so that a variable that was unset is not restored as an empty one.
    had_ = old != nullptr;
    // Copied before the change, because setenv can invalidate the pointer from getenv.
    if (had_) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

std::string MakeTempDir() {
  char dir[] = "/tmp/velk-fileutils-XXXXXX";
  // Gives "" when the folder cannot be created.
  return ::mkdtemp(dir) ? dir : "";
}

TEST(FileUtilsTest, JoinPathTable) {
  struct Case { const char* a; const char* b; const char* joined; };
  // A trailing slash or backslash already counts as a separator and is kept, so "a\\" and "b" give
  // no extra slash. An empty side adds none either.
  const Case cases[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a\\", "b", "a\\b"}, {"", "b", "b"}, {"a", "", "a"}, {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUtils::JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  EXPECT_EQ(FileUtils::GetPathSeparator(), "/");
}

TEST(FileUtilsTest, DataFolderFollowsXdgThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(FileUtils::GetLocalAppDataDir(), "/srv/data");
    EXPECT_EQ(FileUtils::GetSdkDataDir(), "/srv/data/VelkSdk");
    EXPECT_EQ(FileUtils::GetSdkDataDir("logs"), FileUtils::GetSdkDataDir() + "/logs");
  }
  // Both stay in force to the end of the test; the blocks below override them for a moment.
  ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(FileUtils::GetHomeDir(), "/home/someone");
  EXPECT_EQ(FileUtils::GetSdkDataDir(), "/home/someone/.local/share/VelkSdk");
  {
    // A relative XDG_DATA_HOME is ignored, so the result is the same as without it.
    ScopedEnv relative("XDG_DATA_HOME", "relative/dir");
    EXPECT_EQ(FileUtils::GetLocalAppDataDir(), "/home/someone/.local/share");
  }
  {
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_FALSE(FileUtils::GetHomeDir().empty());  // from the user database
  }
}

TEST(FileUtilsTest, TempDirFallsBackToTmp) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(FileUtils::GetTempDir(), "/var/tmp");
  }
  // An empty TMPDIR counts as unset.
  ScopedEnv empty("TMPDIR", "");
  EXPECT_EQ(FileUtils::GetTempDir(), "/tmp");
}

TEST(FileUtilsTest, CreateDirectoryRecursive) {
  std::string root = MakeTempDir();
  ASSERT_FALSE(root.empty());
  std::string deep = root + "/a/b/c";
  EXPECT_TRUE(FileUtils::CreateDirectoryRecursive(deep, 0700));
  EXPECT_TRUE(FileUtils::DirectoryExists(deep));
  struct stat st {};
  // Looks at the topmost new folder, not at `deep`: the mode has to apply to the parents made on
  // the way as well.
  ASSERT_EQ(::stat((root + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(FileUtils::CreateDirectoryRecursive(deep));  // already there

  std::ofstream(root + "/plain") << "x";
  // `plain` is a file, so nothing can be created beneath it.
  EXPECT_FALSE(FileUtils::CreateDirectoryRecursive(root + "/plain/sub"));
  EXPECT_FALSE(FileUtils::CreateDirectoryRecursive(""));
}

TEST(FileUtilsTest, FileOperations) {
  std::string root = MakeTempDir();
  std::string file = root + "/one.bin";
  std::ofstream(file, std::ios::binary) << std::string(10, 'z');
  FileUtils::CreateDirectoryRecursive(root + "/subdir");
  ::symlink(file.c_str(), (root + "/link").c_str());

  EXPECT_TRUE(FileUtils::FileExists(file));
  // FileExists is true for a folder too; use DirectoryExists to tell them apart.
  EXPECT_TRUE(FileUtils::FileExists(root + "/subdir"));
  EXPECT_EQ(FileUtils::GetFileSize(file), 10u);
  // A missing file gives 0, the same as an empty one.
  EXPECT_EQ(FileUtils::GetFileSize(root + "/missing"), 0u);
  // Only regular files are listed, by name without the path: the subfolder and the link are left
  // out.
  EXPECT_EQ(FileUtils::ListFiles(root), std::vector<std::string>{"one.bin"});
  EXPECT_TRUE(FileUtils::ListFiles(root + "/missing").empty());

  EXPECT_FALSE(FileUtils::RenameFile("", file));
  EXPECT_TRUE(FileUtils::RenameFile(file, root + "/two.bin"));
  EXPECT_FALSE(FileUtils::FileExists(file));
  EXPECT_TRUE(FileUtils::RemoveFile(root + "/two.bin"));
  // Removing a file that is already gone reports false.
  EXPECT_FALSE(FileUtils::RemoveFile(root + "/two.bin"));

  // An empty path is answered with false or an empty list, not taken as the current folder.
  for (const char* empty : {""}) {
    EXPECT_FALSE(FileUtils::FileExists(empty));
    EXPECT_FALSE(FileUtils::DirectoryExists(empty));
    EXPECT_FALSE(FileUtils::RemoveFile(empty));
    EXPECT_TRUE(FileUtils::ListFiles(empty).empty());
  }
}

}  // namespace
}  // namespace velksdk
