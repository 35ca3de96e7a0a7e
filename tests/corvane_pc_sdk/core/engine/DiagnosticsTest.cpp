/*
 * Exercises the process-wide diagnostics recorder through its public calls and its text dump.
 * Tests record events or resource changes, take a dump with snapshotNow, and check the parsed
 * latest, lifecycle and events sections. The recorder keeps its state from test to test, so the
 * checks use differences from a starting value, unique markers or the newest entries. The last
 * test puts writers and a reader on it at once and checks that no count is lost.
 */
#include "corvane/Diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace diag = corvane::diagnostics;
using diag::RtcResource;

namespace {

// One dumped record. The object is printed in hexadecimal, the other numbers in decimal.
struct Line {
  unsigned long long sequence = 0;
  std::string name;
  unsigned long long object = 0, a = 0, b = 0;
};

struct Dump {
  unsigned long long lastSeq = 0, skipped = 0, lastOrdinal = 0;
  std::vector<Line> latest, lifecycle, events;
};

// Parses the text dump back into its sections.
Dump parse(const std::string& text) {
  // Records before the first section heading belong to the latest values; each heading then
  // redirects the records after it. Lines starting with rtc_resource are left out.
  Dump dump;
  std::istringstream in(text);
  std::string line;
  std::vector<Line>* section = &dump.latest;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    if (line.rfind("diag_v1 ", 0) == 0) {
      std::sscanf(line.c_str(), "diag_v1 now_ms=%*u last_seq=%llu skipped=%llu", &dump.lastSeq, &dump.skipped);
    } else if (line.rfind("lifecycle_recent", 0) == 0) {
      std::sscanf(line.c_str(), "lifecycle_recent capacity=%*u last_ordinal=%llu", &dump.lastOrdinal);
      section = &dump.lifecycle;
    } else if (line.rfind("events_recent", 0) == 0) {
      section = &dump.events;
    } else if (line.rfind("rtc_resource", 0) != 0) {
      Line l;
      // One byte more than the 63 characters the %63s below may store, for the terminator. It
      // starts empty so that a record without a name keeps "".
      char name[64] = "";
      // An empty name leaves two spaces; read the fields around it.
      if (line.find("  obj=") != std::string::npos)
        std::sscanf(line.c_str(), "%llu ms=%*u tid=%*u  obj=%llx a=%llu b=%llu", &l.sequence, &l.object, &l.a, &l.b);
      else
        std::sscanf(line.c_str(), "%llu ms=%*u tid=%*u %63s obj=%llx a=%llu b=%llu", &l.sequence, name, &l.object,
                    &l.a, &l.b);
      l.name = name;
      section->push_back(l);
    }
  }
  return dump;
}

Dump snapshotNow() {
  std::vector<char> buffer(64 * 1024);
  size_t n = diag::snapshot(buffer.data(), buffer.size());
  // The returned length must not count the terminator, which is what the string's own length
  // confirms.
  EXPECT_EQ(n, std::string(buffer.data()).size());
  return parse(std::string(buffer.data(), n));
}

TEST(Diagnostics, EventRingKeepsTheLast32) {
  // Of the values 0 to 39 the ring must keep 8 to 39, oldest first. Entry 0 thus has a = 8 and
  // sequence lastSeq - 31, and since 8 is even it was recorded with a null name, which reads back
  // as empty.
  for (uint64_t i = 0; i < 40; ++i) diag::record(i % 2 ? "frame_event" : nullptr, &i, i, 1000 + i);
  Dump dump = snapshotNow();
  ASSERT_EQ(dump.events.size(), 32u);
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(dump.events[i].sequence, dump.lastSeq - 31 + i);
    EXPECT_EQ(dump.events[i].a, 8 + i);
    EXPECT_EQ(dump.events[i].name, (8 + i) % 2 ? "frame_event" : "");
  }
}

TEST(Diagnostics, NamesChooseTheRing) {
  struct Case {
    const char* name;
    const char* ring;  // "latest", "lifecycle" or "events"
  };
  // The pair app_start and app_started shows that merely containing "_start" does not make a name
  // a lifecycle event.
  const Case cases[] = {
      {"memory_bytes", "latest"},          {"system_commit_error", "latest"}, {"rtc_release", "lifecycle"},
      {"byte_client_engine_link", "lifecycle"}, {"session_stop", "lifecycle"},  {"observer_set", "lifecycle"},
      {"app_start", "lifecycle"},          {"app_started", "events"},         {"frame", "events"},
  };
  for (const Case& c : cases) {
    // The case's index makes the marker unique, so a record of an earlier case cannot satisfy the
    // search.
    const uint64_t marker = 0xC0FFEE00 + static_cast<uint64_t>(&c - cases);
    diag::record(c.name, nullptr, marker, 0);
    Dump dump = snapshotNow();
    std::vector<Line>& ring = std::string(c.ring) == "latest"      ? dump.latest
                              : std::string(c.ring) == "lifecycle" ? dump.lifecycle
                                                                   : dump.events;
    bool found = false;
    // Besides name and marker, the record must carry the dump's last sequence number, which makes
    // it the newest one of all rings.
    for (const Line& l : ring) found |= l.a == marker && l.name == c.name && l.sequence == dump.lastSeq;
    EXPECT_TRUE(found) << c.name << " not in " << c.ring;
  }
}

// memory_bytes and memory_error share one slot, so the later one replaces the earlier.
// window_count is another kind and must not push it out.
TEST(Diagnostics, LatestValueSlotsReplaceTheirKind) {
  diag::record("memory_bytes", nullptr, 1, 0);
  diag::record("memory_error", nullptr, 2, 0);
  diag::record("window_count", nullptr, 3, 0);
  Dump dump = snapshotNow();
  int memory = 0;
  for (const Line& l : dump.latest)
    if (l.name == "memory_bytes" || l.name == "memory_error") {
      ++memory;
      EXPECT_EQ(l.name, "memory_error");
      EXPECT_EQ(l.a, 2u);
    }
  EXPECT_EQ(memory, 1);
}

// The limit is 31 characters, so 40 letters lose their last 9. The name matches no special ring
// and ends up as the newest event.
TEST(Diagnostics, LongNamesAreCutTo31) {
  const std::string name(40, 'n');
  diag::record(name.c_str(), nullptr, 77, 0);
  Dump dump = snapshotNow();
  ASSERT_FALSE(dump.events.empty());
  EXPECT_EQ(dump.events.back().name, std::string(31, 'n'));
}

TEST(Diagnostics, ResourceCountersFollowAcquireAndRelease) {
  const RtcResource kind = RtcResource::ByteRoom;
  // Counters run for the whole process, so the checks below compare with this starting point.
  const diag::ResourceCounters start = diag::resourceCounters(kind);
  int object = 0;
  for (int i = 0; i < 3; ++i) diag::resourceAcquired(kind, &object);
  diag::resourceReleased(kind, &object, 9);
  diag::resourceReleased(kind, nullptr, 0);
  diag::ResourceCounters c = diag::resourceCounters(kind);
  EXPECT_EQ(c.created - start.created, 3u);
  EXPECT_EQ(c.released - start.released, 2u);
  // Three acquires and two releases leave one more alive than before. A null object is counted
  // like any other.
  EXPECT_EQ(c.live, start.live + 1);
  EXPECT_GE(c.peak, start.live + 3);

  // Releasing more than was acquired never takes live below zero.
  diag::resourceReleased(kind, nullptr, 0);
  // From a starting count of zero, one object is still alive: the release before this one takes it
  // to 0, and this one finds nothing left, so it counts as unmatched.
  diag::resourceReleased(kind, &object, 5);
  c = diag::resourceCounters(kind);
  EXPECT_EQ(c.live, 0u);
  EXPECT_EQ(c.unmatched - start.unmatched, 1u);
  Dump dump = snapshotNow();
  ASSERT_FALSE(dump.lifecycle.empty());
  // The unmatched release leaves its own lifecycle record, with the kind in a and the value passed
  // to the release, 5, in b.
  EXPECT_EQ(dump.lifecycle.back().name, "rtc_release_unmatched");
  EXPECT_EQ(dump.lifecycle.back().a, static_cast<unsigned long long>(kind));
  EXPECT_EQ(dump.lifecycle.back().b, 5u);
}

TEST(Diagnostics, UnknownKindsAndNames) {
  // Valid kinds are 0 to 11, so 12 is the first value past the end; it must be ignored without
  // touching a counter.
  const auto bad = static_cast<RtcResource>(12);
  EXPECT_STREQ(diag::resourceName(bad), "unknown");
  EXPECT_EQ(diag::resourceAcquired(bad, nullptr), 0u);
  diag::resourceReleased(bad, nullptr, 0);
  diag::ResourceCounters c = diag::resourceCounters(bad);
  EXPECT_EQ(c.created + c.released + c.live + c.peak + c.unmatched, 0u);
  const char* names[] = {"phone_client", "velk_control_object", "velk_batch_object", "byte_client",
                         "webrtc_client", "byte_engine_object", "velk_control_session", "velk_batch_session",
                         "byte_engine", "byte_room", "velk_control_frame_ref", "velk_batch_frame_ref"};
  // Ties each numeric kind to its name, so reordering the enum without the names, or the reverse,
  // fails here.
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(diag::resourceName(static_cast<RtcResource>(i)), names[i]);
}

TEST(Diagnostics, SnapshotRespectsTheBuffer) {
  char small[64];
  // Filled with 'x' so that the '\0' expected at the front can only come from snapshot, which must
  // empty the buffer when it returns 0.
  std::memset(small, 'x', sizeof(small));
  EXPECT_EQ(diag::snapshot(small, sizeof(small)), 0u);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(diag::snapshot(nullptr, 100), 0u);
  EXPECT_EQ(diag::snapshot(small, 0), 0u);

  char medium[700];
  // When the dump does not fit, it is cut after a complete line, and the length leaves room for
  // the terminator.
  size_t n = diag::snapshot(medium, sizeof(medium));
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, sizeof(medium));
  EXPECT_EQ(medium[n], '\0');
  EXPECT_EQ(medium[n - 1], '\n');  // only whole lines
}

TEST(Diagnostics, ConcurrentWritersAndReadersAddUp) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  const RtcResource kind = RtcResource::VelkBatchFrameRef;
  const diag::ResourceCounters start = diag::resourceCounters(kind);
  // Taken before any thread starts, as the base for the sequence count at the end.
  const uint64_t seqBefore = snapshotNow().lastSeq;
  std::atomic<bool> stop{false};
  // Takes dumps for as long as the writers run, to put reading and writing in conflict; its output
  // is not checked.
  std::thread reader([&] {
    std::vector<char> buffer(16384);
    while (!stop) diag::snapshot(buffer.data(), buffer.size());
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Every round makes three recording calls, and each thread holds at most one resource at a
        // time, so the eight threads can raise the peak by no more than 8.
        diag::record(i % 3 ? "stress_event" : "stress_destroy", &t, t, i);
        diag::resourceAcquired(kind, &t);
        diag::resourceReleased(kind, &t, i);
      }
    });
  for (auto& w : writers) w.join();
  // Set only after all writers are joined, so the reader overlaps them to the end and the counters
  // read below are final.
  stop = true;
  reader.join();

  diag::ResourceCounters c = diag::resourceCounters(kind);
  EXPECT_EQ(c.created - start.created, uint64_t(kThreads) * kRounds);
  // Each release follows its own acquire, so none is unmatched.
  EXPECT_EQ(c.released - start.released, uint64_t(kThreads) * kRounds);
  EXPECT_EQ(c.unmatched, start.unmatched);
  EXPECT_EQ(c.created - c.released, c.live);
  EXPECT_LE(c.peak, start.peak + kThreads);
  // Every call takes a sequence number: one record plus two resource records.
  Dump dump = snapshotNow();
  // 8 threads times 20000 rounds times 3 calls is 480000. The exact match also shows that the
  // reader's snapshots take no sequence numbers.
  EXPECT_EQ(dump.lastSeq - seqBefore, uint64_t(kThreads) * kRounds * 3);
  // Sequence numbers must rise strictly through the ring even though several threads filled it.
  for (size_t i = 1; i < dump.events.size(); ++i) EXPECT_LT(dump.events[i - 1].sequence, dump.events[i].sequence);
}

}  // namespace
