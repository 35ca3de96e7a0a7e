#pragma once

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <string>

// Thread count and resident memory of this process, from /proc. Freed heap
// is handed back first, so the figure is memory in use rather than kept by malloc.
struct ProcessFigures {
  int threads = 0;
  long rssKb = 0;

  static ProcessFigures now() {
    ProcessFigures figures;
    if (DIR* tasks = opendir("/proc/self/task")) {
      while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++figures.threads;
      closedir(tasks);
    }
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    figures.rssKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
    return figures;
  }
};
