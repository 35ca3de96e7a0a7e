// Runs the SDK engine once in a process of its own: init into the log folder
// given as the argument, a second init, destory; then reports, one key=value
// per line, what a clean end needs: the init results and the threads left.
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "corvane/CorvaneEngine.h"
#include "rtc/TaskThread.h"

namespace {

std::string threadNames() {
  std::string names;
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names += (count++ ? "," : "") + name;
    }
    closedir(tasks);
  }
  return std::to_string(count) + " " + names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string dir = argv[1];
  std::wstring logDir(dir.begin(), dir.end());
  corvane::CorvaneEngine* engine = corvane::CorvaneEngine::instance();
  std::printf("init=%d\n", engine->init("app-1", logDir, false, false));
  std::printf("second_init=%d\n", engine->init("app-2", logDir, false, false));
  std::printf("cameras=%zu\n", engine->getVideoDeviceList().size());
  engine->prepareShutdown();
  engine->destory();
  std::printf("threads_after=%s\n", threadNames().c_str());
  std::printf("third_init=%d\n", engine->init("app-3", logDir, false, false));
  return 0;
}
