/*
 * Keeps a small in-memory record of recent events and counts of live RTC resources, which snapshot
 * prints as text. record numbers events from one shared sequence and files each in a latest-value
 * slot, the lifecycle ring or the general event ring. The resource calls update their counters and
 * then add a record of their own. A writer does not wait for a busy slot: it drops the record and
 * counts it as skipped. The storage is static and fixed in size, so old entries are overwritten.
 */
#include "corvane/Diagnostics.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace corvane::diagnostics {
namespace {

// The events_recent line in snapshot spells out 32, so change both together.
constexpr size_t kRingSize = 32;
// Has to stay above the highest index latestSlotOf returns, now 4.
constexpr size_t kLatestSlots = 5;
constexpr size_t kNameSize = 32;

// sequence counts from 1, so 0 marks a slot not yet written. ordinal numbers lifecycle records
// alone and stays 0 in the others.
struct Entry {
  uint64_t sequence;
  uint64_t ordinal;
  uint64_t ms;
  uint64_t thread;
  uint64_t object;
  uint64_t a;
  uint64_t b;
  char name[kNameSize];
};

// One record behind a try-lock. The acquire in claim pairs with the release in release(), so the
// next holder sees the entry complete. A caller whose claim fails must not release.
struct Slot {
  std::atomic<uint8_t> busy{0};
  Entry entry{};

  bool claim() { return busy.exchange(1, std::memory_order_acquire) == 0; }
  void release() { busy.store(0, std::memory_order_release); }
};

// When no call is in progress, created equals released plus live. Three acquires followed by four
// releases give created 3, released 3, live 0 and unmatched 1.
struct Counters {
  std::atomic<uint64_t> created{0};
  std::atomic<uint64_t> released{0};
  std::atomic<uint64_t> live{0};
  std::atomic<uint64_t> peak{0};
  std::atomic<uint64_t> unmatched{0};
};

// Zero at load, never freed; constant-initialised so records from static
// constructors of other libraries are safe.
std::atomic<uint64_t> sequence{0};
std::atomic<uint64_t> lifecycleSequence{0};
std::atomic<uint64_t> skipped{0};
Slot eventRing[kRingSize];
Slot lifecycleRing[kRingSize];
Slot latest[kLatestSlots];
Counters counters[kRtcResourceCount];

// Indexed by the RtcResource value, so a new kind needs its name at the same position.
constexpr const char* kResourceNames[kRtcResourceCount] = {
    "phone_client",        "velk_control_object",  "velk_batch_object", "byte_client",
    "webrtc_client",       "byte_engine_object",   "velk_control_session", "velk_batch_session",
    "byte_engine",         "byte_room",            "velk_control_frame_ref", "velk_batch_frame_ref"};

constexpr const char* kLifecycleParts[] = {"create", "destroy", "destructor", "observer",
                                           "release", "_stop", "_link"};
constexpr const char* kLifecycleNames[] = {"rtc_acquire",  "window_surface", "runtime_window",
                                           "sg_initialized", "sg_invalidated", "app_start"};

// These names overwrite a slot of their own, so frequent readings cannot push events out of the
// rings. A reading and its error share a slot, so the newer of the two replaces the other. -1
// sends the name on to the rings.
int latestSlotOf(const char* name) {
  if (!std::strcmp(name, "memory_bytes") || !std::strcmp(name, "memory_error")) return 0;
  if (!std::strcmp(name, "process_handles")) return 1;
  if (!std::strcmp(name, "window_count")) return 2;
  if (!std::strcmp(name, "render_backend")) return 3;
  if (!std::strcmp(name, "system_commit") || !std::strcmp(name, "system_commit_error")) return 4;
  return -1;
}

// Parts match anywhere in the name: rtc_release is caught by "release", while rtc_acquire contains
// none of the parts and is therefore listed as an exact name.
bool isLifecycle(const char* name) {
  for (const char* part : kLifecycleParts)
    if (std::strstr(name, part)) return true;
  for (const char* exact : kLifecycleNames)
    if (!std::strcmp(name, exact)) return true;
  return false;
}

// Computed per call: a thread_local could allocate on first use in a library.
uint64_t threadHash() { return std::hash<std::thread::id>()(std::this_thread::get_id()); }

Counters* countersOf(RtcResource kind) {
  int index = static_cast<int>(kind);
  return index >= 0 && index < kRtcResourceCount ? &counters[index] : nullptr;
}

}  // namespace

// The steady clock does not jump when the system time is changed; the value serves for differences
// and is not a time of day.
uint64_t monotonicMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void record(const char* name, const void* object, uint64_t a, uint64_t b) noexcept {
  const uint64_t s = sequence.fetch_add(1, std::memory_order_relaxed) + 1;
  uint64_t ordinal = 0;
  // Record 1 goes to slot 0, record 32 to slot 31, and record 33 overwrites slot 0.
  Slot* slot = &eventRing[(s - 1) % kRingSize];
  if (name) {
    int latestIndex = latestSlotOf(name);
    if (latestIndex >= 0) {
      slot = &latest[latestIndex];
    } else if (isLifecycle(name)) {
      ordinal = lifecycleSequence.fetch_add(1, std::memory_order_relaxed) + 1;
      slot = &lifecycleRing[(ordinal - 1) % kRingSize];
    }
  }
  if (!slot->claim()) {
    skipped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  Entry& entry = slot->entry;
  // Records 1 and 33 share a slot; if 33 is written first, 1 must not replace it.
  if (entry.sequence > s) {  // a later record reached this slot first
    slot->release();
    skipped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::memset(&entry, 0, sizeof(entry));
  entry.sequence = s;
  entry.ordinal = ordinal;
  entry.ms = monotonicMs();
  entry.thread = threadHash();
  entry.object = reinterpret_cast<uintptr_t>(object);
  entry.a = a;
  entry.b = b;
  // Names are cut to 31 characters; the memset above has left the last byte zero.
  if (name) std::strncpy(entry.name, name, kNameSize - 1);
  slot->release();
}

// Returns the running number of this creation, or 0 for an unknown kind. A null object is counted
// but leaves no record.
uint64_t resourceAcquired(RtcResource kind, const void* object) {
  Counters* c = countersOf(kind);
  if (!c) return 0;
  const uint64_t created = c->created.fetch_add(1) + 1;
  const uint64_t live = c->live.fetch_add(1) + 1;
  uint64_t peak = c->peak.load();
  // A failed exchange reloads peak. With live 5 and peak 3, another thread storing 6 ends the
  // loop, since 5 no longer exceeds it.
  while (live > peak && !c->peak.compare_exchange_weak(peak, live)) {
  }
  if (object) record("rtc_acquire", object, static_cast<uint64_t>(kind), created);
  return created;
}

void resourceReleased(RtcResource kind, const void* object, uint64_t b) {
  Counters* c = countersOf(kind);
  if (!c) return;
  uint64_t live = c->live.load();
  bool decreased = false;
  // Lowers live only from above zero, as the unsigned counter would otherwise wrap to a huge
  // number. When two threads release the last object, one succeeds and the other counts as
  // unmatched.
  while (live > 0) {
    if (c->live.compare_exchange_weak(live, live - 1)) {
      decreased = true;
      break;
    }
  }
  const char* name = "rtc_release";
  if (decreased) {
    c->released.fetch_add(1);
  } else {
    c->unmatched.fetch_add(1);
    name = "rtc_release_unmatched";
  }
  if (object) record(name, object, static_cast<uint64_t>(kind), b);
}

// The fields are loaded one by one, so they may not add up while other threads are counting.
ResourceCounters resourceCounters(RtcResource kind) {
  ResourceCounters result;
  if (Counters* c = countersOf(kind)) {
    result.created = c->created.load();
    result.released = c->released.load();
    result.live = c->live.load();
    result.peak = c->peak.load();
    result.unmatched = c->unmatched.load();
  }
  return result;
}

const char* resourceName(RtcResource kind) {
  int index = static_cast<int>(kind);
  return index >= 0 && index < kRtcResourceCount ? kResourceNames[index] : "unknown";
}

namespace {

// Appends one formatted line while it fits (the terminating zero included).
class SnapshotWriter {
 public:
  SnapshotWriter(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

  template <class... Args>
  bool line(const char* format, Args... args) {
    if (full_) return false;
    char text[384];
    int length = std::snprintf(text, sizeof(text), format, args...);
    // A line goes in whole or not at all, and the first that does not fit closes the writer, so no
    // later line can follow a gap. With 10 bytes left, 9 characters fit and 10 do not, because of
    // the terminating zero.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(text) ||
        static_cast<size_t>(length) >= size_ - written_) {
      full_ = true;
      return false;
    }
    std::memcpy(buffer_ + written_, text, static_cast<size_t>(length) + 1);
    written_ += static_cast<size_t>(length);
    return true;
  }

  bool entry(const Entry& e) {
    return line("%llu ms=%llu tid=%llu %s obj=%llx a=%llu b=%llu\n", ull(e.sequence), ull(e.ms), ull(e.thread),
                e.name, ull(e.object), ull(e.a), ull(e.b));
  }

  size_t written() const { return written_; }

  static unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

 private:
  char* buffer_;
  size_t size_;
  size_t written_ = 0;
  bool full_ = false;
};

// Copies a slot's record under its busy flag; false when the slot was busy.
bool readSlot(Slot& slot, Entry& out) {
  if (!slot.claim()) return false;
  out = slot.entry;
  slot.release();
  return true;
}

}  // namespace

// Returns the text length without the terminating zero. The counters come first, so a small buffer
// loses the recent events at the end.
size_t snapshot(char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  using W = SnapshotWriter;
  W w(buffer, size);
  const uint64_t s = sequence.load();
  w.line("diag_v1 now_ms=%llu last_seq=%llu skipped=%llu lifecycle_stack_depth=%u\n", W::ull(monotonicMs()),
         W::ull(s), W::ull(skipped.load()), 0u);
  for (int kind = 0; kind < kRtcResourceCount; ++kind) {
    ResourceCounters c = resourceCounters(static_cast<RtcResource>(kind));
    w.line("rtc_resource %s created=%llu released=%llu live=%llu peak=%llu unmatched=%llu\n",
           kResourceNames[kind], W::ull(c.created), W::ull(c.released), W::ull(c.live), W::ull(c.peak),
           W::ull(c.unmatched));
  }
  Entry e;
  for (Slot& slot : latest)
    if (readSlot(slot, e) && e.sequence != 0) w.entry(e);
  const uint64_t l = lifecycleSequence.load();
  w.line("lifecycle_recent capacity=%zu last_ordinal=%llu\n", kRingSize, W::ull(l));
  // Starts at the oldest ordinal the ring can still hold: 69 when l is 100, 1 when l is 5. The
  // ordinal check drops slots that were overwritten or whose write was skipped.
  for (uint64_t o = l > kRingSize - 1 ? l - (kRingSize - 1) : 1; o <= l && l > 0; ++o)
    if (readSlot(lifecycleRing[(o - 1) % kRingSize], e) && e.ordinal == o) w.entry(e);
  w.line("events_recent capacity=32\n");
  // Numbers whose records went to the other stores find no match here, so fewer than 32 lines may
  // appear.
  for (uint64_t q = s > kRingSize - 1 ? s - (kRingSize - 1) : 1; q <= s && s > 0; ++q)
    if (readSlot(eventRing[(q - 1) % kRingSize], e) && e.sequence == q) w.entry(e);
  return w.written();
}

}  // namespace corvane::diagnostics

namespace corvane {
void logBatchDiagnostic(diagnostics::DiagnosticLogLevel, const char*) {}
}  // namespace corvane
