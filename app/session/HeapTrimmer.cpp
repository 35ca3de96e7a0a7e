#include "HeapTrimmer.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

HeapTrimmer::HeapTrimmer(int delayMs, QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(delayMs);
  connect(&timer_, &QTimer::timeout, this, &HeapTrimmer::trim);
}

void HeapTrimmer::noteRelease() {
  if (!timer_.isActive()) timer_.start();
}

void HeapTrimmer::trim() {
  // Walking every arena takes a while: never on the interface thread.
  QThreadPool::globalInstance()->start([trims = trims_] {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    trims->fetch_add(1);
  });
}
