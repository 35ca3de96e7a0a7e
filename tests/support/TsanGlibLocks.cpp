// GLib's GMutex and GCond are built on futexes, which ThreadSanitizer cannot
// see (GRecMutex and GRWLock are pthread's, which it sees): every handoff
// GStreamer orders with an object lock (a probe added under the pad's lock,
// a buffer queued by queue, a bus message) would read as a race. Linked into
// a test program built with -fsanitize=thread, these take the place of
// GLib's for the calls GStreamer and our code make, call GLib's own, and
// give the sanitizer the order they make: an unlock happens before the next
// lock. Only that order: GStreamer's own lock order is not ours to check.
#include <dlfcn.h>
#include <glib.h>
#include <sanitizer/tsan_interface.h>

namespace {

template <typename Function>
Function glibs(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void g_mutex_lock(GMutex* mutex) {
  static auto real = glibs<void (*)(GMutex*)>("g_mutex_lock");
  real(mutex);
  __tsan_acquire(mutex);
}

__attribute__((visibility("default"))) gboolean g_mutex_trylock(GMutex* mutex) {
  static auto real = glibs<gboolean (*)(GMutex*)>("g_mutex_trylock");
  const gboolean taken = real(mutex);
  if (taken) __tsan_acquire(mutex);
  return taken;
}

__attribute__((visibility("default"))) void g_mutex_unlock(GMutex* mutex) {
  static auto real = glibs<void (*)(GMutex*)>("g_mutex_unlock");
  __tsan_release(mutex);
  real(mutex);
}

// Waiting gives the mutex up and takes it again.
__attribute__((visibility("default"))) void g_cond_wait(GCond* cond, GMutex* mutex) {
  static auto real = glibs<void (*)(GCond*, GMutex*)>("g_cond_wait");
  __tsan_release(mutex);
  real(cond, mutex);
  __tsan_acquire(mutex);
}

__attribute__((visibility("default"))) gboolean g_cond_wait_until(GCond* cond, GMutex* mutex, gint64 endTime) {
  static auto real = glibs<gboolean (*)(GCond*, GMutex*, gint64)>("g_cond_wait_until");
  __tsan_release(mutex);
  const gboolean signalled = real(cond, mutex, endTime);
  __tsan_acquire(mutex);
  return signalled;
}

}  // extern "C"
