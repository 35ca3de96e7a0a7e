#include <gst/gst.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "ProcessCounters.h"
#include "TestPeer.h"

namespace rtc::test {
namespace {

using orvo::test::ProcessCounters;

// Opens pairs of connected peers with a data channel at once, then closes
// and releases them all; false when one did not connect.
bool openAndClose(PeerConnectionFactory& factory, int pairs) {
  std::vector<std::unique_ptr<TestPeer>> peers;
  std::vector<std::shared_ptr<DataChannel>> channels;
  bool ok = true;
  for (int i = 0; i < pairs; ++i) {
    auto offerer = std::make_unique<TestPeer>(factory);
    auto answerer = std::make_unique<TestPeer>(factory);
    if (!offerer->pc || !answerer->pc) return false;
    channels.push_back(offerer->pc->createDataChannel("leak", {}));
    ok = ok && channels.back() && TestPeer::negotiate(*offerer, *answerer);
    peers.push_back(std::move(offerer));
    peers.push_back(std::move(answerer));
  }
  for (auto& peer : peers) ok = ok && peer->waitConnected(20000);
  channels.clear();
  for (auto& peer : peers) peer->pc->close();
  peers.clear();
  return ok;
}

// The webrtcbin elements alive, counted by GStreamer's leak tracer; -1 when
// the tracer does not run in this process.
int liveWebrtcbins() {
  int live = -1;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* it = tracers; it && live < 0; it = it->next) {
    if (std::string(G_OBJECT_TYPE_NAME(it->data)) != "GstLeaksTracer") continue;
    GstStructure* info = nullptr;
    g_signal_emit_by_name(it->data, "get-live-objects", &info);
    const GValue* list = info ? gst_structure_get_value(info, "live-objects-list") : nullptr;
    if (list) live = static_cast<int>(gst_value_list_get_size(list));
    if (info) gst_structure_free(info);
  }
  g_list_free_full(tracers, gst_object_unref);
  return live;
}

// Every phone window, preview tile and reconnect makes a fresh connection, so
// a closed one must give back its element, threads, descriptors and memory.
TEST(ConnectionLeak, TwoHundredClosedConnectionsGiveBackWhatTheyHeld) {
  // GStreamer's leak tracer, restricted to webrtcbin, when this process
  // starts GStreamer itself (ctest runs each test in a process of its own).
  if (!gst_is_initialized()) setenv("GST_TRACERS", "leaks(filters=\"GstWebRTCBin\")", 0);
  auto factory = makeTestFactory("leak");
  ASSERT_TRUE(factory);
  // The factory's own threads; GStreamer's clock and pooled streaming threads come on top.
  const int factoryThreads = ProcessCounters::now().threads;
  const int poolThreads = 3;
  // Rounds first, as many at once as below: plugins, the DTLS certificate,
  // shared pools and the allocator's per-thread arenas stay for the process.
  for (int round = 0; round < 2; ++round) ASSERT_TRUE(openAndClose(*factory, 10));
  const bool traced = liveWebrtcbins() >= 0;
  if (traced) {
    EXPECT_TRUE(orvo::test::waitUntil([] { return liveWebrtcbins() == 0; }));
  }
  malloc_trim(0);  // what the allocator keeps free is no leak
  const ProcessCounters baseline = ProcessCounters::now();

  for (int round = 0; round < 10; ++round) ASSERT_TRUE(openAndClose(*factory, 10)) << "round " << round;

  ProcessCounters after;
  bool back = orvo::test::waitUntil(
      [&] {
        malloc_trim(0);
        after = ProcessCounters::now();
        return after.threads <= factoryThreads + poolThreads && after.fileDescriptors <= baseline.fileDescriptors;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(back) << factoryThreads << " threads with the factory alone; before " << baseline.describe()
                    << ", after " << after.describe() << ": " << orvo::test::threadNames();
  // A leak was about 0.5 MB a connection; the heap's fragmentation stays below
  // this. Sanitizers keep freed memory (quarantine, shadow), so there the
  // element count and the threads tell.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LE(after.rssKb, baseline.rssKb + 25 * 1024)
      << "before " << baseline.describe() << ", after " << after.describe();
#endif
  int live = -1;
  if (traced) {
    EXPECT_TRUE(orvo::test::waitUntil([&] { return (live = liveWebrtcbins()) == 0; }))
        << live << " webrtcbin elements alive";
  }
  std::printf("before 200 connections: %s; after: %s; webrtcbin alive: %d\n", baseline.describe().c_str(),
              after.describe().c_str(), live);
}

}  // namespace
}  // namespace rtc::test
