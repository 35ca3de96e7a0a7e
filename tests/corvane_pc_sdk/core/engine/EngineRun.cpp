// Runs the SDK engine once in a process of its own: init into the log folder
// given as the argument, a second init, destory; then reports, one key=value
// per line, what a clean end needs: the init results and the threads left.
#include <cstdio>
#include <string>

#include "ProcessCounters.h"
#include "corvane/CorvaneEngine.h"
#include "rtc/TaskThread.h"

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
  std::printf("threads_after=%d %s\n", orvo::test::ProcessCounters::now().threads,
              orvo::test::threadNames().c_str());
  std::printf("third_init=%d\n", engine->init("app-3", logDir, false, false));
  return 0;
}
