/*
 * Feeds VideoRenderSinkProxy synthetic I420 frames and checks what comes out at a target sink on
 * the main thread. A live frame is copied at once but handed over later by the event loop, so the
 * tests spin that loop with QTRY_ macros or processEvents(), while flushReplayFrame() delivers
 * directly. Each picture is filled with one byte value, which lets a sink tell by its first byte
 * which frame reached it. Sinks that keep or release their frames show when the proxy may write
 * into a buffer again.
 */
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "VideoRenderSinkProxy.h"

namespace {

// All three planes get the same fill, so any single byte identifies the frame and also shows
// whether its plane was copied.
std::shared_ptr<corvane::VideoFrame> i420(int width, int height, uint8_t fill) {
  auto frame = std::make_shared<corvane::VideoFrame>(width, height, corvane::I420);
  for (int i = 0; i < 3; ++i) std::fill_n(frame->data[i], frame->size[i], fill);
  return frame;
}

// A render item stand-in that keeps what it was handed.
class RecordingSink : public QObject, public corvane::VideoRenderSink {
 public:
  // Only the first byte is stored, so the sink holds no reference after returning unless keep is
  // set. A held reference stops the proxy from writing the next picture into that buffer.
  void onFrame(std::shared_ptr<corvane::VideoFrame>& frame) override {
    live.push_back(frame->data[0][0]);
    if (keep) held.push_back(frame);
    // Overwritten by every delivery, live or replay, so it describes the latest frame alone.
    hadPaintMarker = frame->firstPaint != nullptr;
  }
  void onReplayFrame(std::shared_ptr<corvane::VideoFrame>& frame) override {
    replays.push_back(frame->data[0][0]);
    hadPaintMarker = frame->firstPaint != nullptr;
  }
  corvane::VideoDrawSize drawSize() const override { return drawn; }
  corvane::VideoDrawSize drawn;
  std::vector<int> live;
  std::vector<int> replays;
  std::vector<std::shared_ptr<corvane::VideoFrame>> held;
  bool keep = false;
  bool hadPaintMarker = false;
};

}  // namespace

class VideoRenderSinkProxyTest : public QObject {
  Q_OBJECT

 private slots:
  void framesWithoutATargetAreCountedAndDropped() {
    VideoRenderSinkProxy proxy;
    QVERIFY(!proxy.hasOutputTarget());
    auto frame = i420(64, 48, 1);
    proxy.onFrame(frame);
    QCOMPARE(proxy.framesReceived(), uint64_t(1));
    QVERIFY(!proxy.preferDropFrame());
  }

  // The main thread sits in join() while the frames are sent, so no hand-off can run in between.
  // Frame 1 takes the pending place; the other 99 are counted but not delivered.
  void aBurstFromAnotherThreadDeliversItsFirstFrameOnce() {
    VideoRenderSinkProxy proxy;
    RecordingSink sink;
    proxy.setTarget(&sink);
    std::thread producer([&proxy] {
      for (int i = 0; i < 100; ++i) {
        auto frame = i420(64, 48, static_cast<uint8_t>(i + 1));
        frame->firstPaint = std::make_shared<corvane::FirstVideoPaint>();
        proxy.onFrame(frame);
      }
    });
    producer.join();
    // A hand-off is still waiting here, which is when the producer is told to drop. Line by line
    // below, the event loop runs it and the answer turns back to false.
    QVERIFY(proxy.preferDropFrame());
    QTRY_COMPARE(sink.live.size(), size_t(1));
    QCOMPARE(sink.live.front(), 1);
    QVERIFY(sink.hadPaintMarker);
    QCOMPARE(proxy.framesReceived(), uint64_t(100));
    QVERIFY(!proxy.preferDropFrame());
  }

  // The producer asks on its own thread; the proxy tells what its target said last.
  void tellsTheDrawSizeItsTargetGaveUntilTheTargetGoes() {
    VideoRenderSinkProxy proxy;
    auto sink = std::make_unique<RecordingSink>();
    sink->drawn = {320, 569};
    proxy.setTarget(sink.get());
    // The sink already says 320x569, but the proxy still reports 0 because it picks the size up
    // with a delivery, not in setTarget().
    QCOMPARE(proxy.drawSize().width, 0);
    auto frame = i420(64, 48, 1);
    proxy.onFrame(frame);
    QTRY_COMPARE(sink->live.size(), size_t(1));
    QCOMPARE(proxy.drawSize().width, 320);
    QCOMPARE(proxy.drawSize().height, 569);
    sink.reset();
    QCOMPARE(proxy.drawSize().width, 0);
    QCOMPARE(proxy.drawSize().height, 0);
  }

  void aReplayReplacesThePendingLiveFrame() {
    VideoRenderSinkProxy proxy;
    RecordingSink sink;
    proxy.setTarget(&sink);
    auto live = i420(64, 48, 5);
    // Only the live frame carries a marker. The replay that replaces it has none, so a marker seen
    // by the sink would have leaked from the replaced frame.
    live->firstPaint = std::make_shared<corvane::FirstVideoPaint>();
    proxy.onFrame(live);
    auto replay = i420(64, 48, 9);
    proxy.onReplayFrame(replay);
    proxy.flushReplayFrame();  // delivered before it returns
    QCOMPARE(sink.replays, std::vector<int>{9});
    QVERIFY(!sink.hadPaintMarker);
    QCoreApplication::processEvents();
    QCOMPARE(sink.live.size(), size_t(0));  // the queued hand-off finds nothing
  }

  // The sink still holds the 64x48 frame when a 128x96 one arrives, so the proxy may neither
  // resize nor overwrite that buffer.
  void aNewShapeGetsANewFrameAndLeavesTheHeldOneIntact() {
    VideoRenderSinkProxy proxy;
    RecordingSink sink;
    sink.keep = true;
    proxy.setTarget(&sink);
    auto first = i420(64, 48, 3);
    proxy.onFrame(first);
    QTRY_COMPARE(sink.held.size(), size_t(1));
    auto bigger = i420(128, 96, 4);
    proxy.onFrame(bigger);
    QTRY_COMPARE(sink.held.size(), size_t(2));
    QVERIFY(sink.held[0] != sink.held[1]);
    QCOMPARE(sink.held[0]->width, 64);
    QCOMPARE(int(sink.held[0]->data[0][0]), 3);
    QCOMPARE(sink.held[1]->width, 128);
  }

  void oddSizesKeepTheirLastChromaRow() {
    VideoRenderSinkProxy proxy;
    RecordingSink sink;
    sink.keep = true;
    proxy.setTarget(&sink);
    auto odd = i420(5, 3, 7);
    proxy.onFrame(odd);
    QTRY_COMPARE(sink.held.size(), size_t(1));
    // Chroma sizes round up: a 5x3 picture needs 3 bytes by 2 rows, 6 in all. Rounding down would
    // give 2 by 1 and lose the last row, so index 5, the final byte of row two, is the one
    // checked.
    QCOMPARE(sink.held[0]->size[1], 3 * 2);
    QCOMPARE(int(sink.held[0]->data[1][5]), 7);
  }

  void theSameFrameIsReusedOnceReleased() {
    VideoRenderSinkProxy proxy;
    RecordingSink sink;
    proxy.setTarget(&sink);
    std::vector<const corvane::VideoFrame*> seen;
    // Keeps bare addresses and no reference, so each buffer is free again once onFrame() returns.
    // The out pointer has no initial value and must be set before the first delivery.
    struct AddressSink : RecordingSink {
      std::vector<const corvane::VideoFrame*>* out;
      void onFrame(std::shared_ptr<corvane::VideoFrame>& f) override { out->push_back(f.get()); }
    } addresses;
    addresses.out = &seen;
    proxy.setTarget(&addresses);
    for (int i = 0; i < 3; ++i) {
      auto frame = i420(64, 48, 1);
      proxy.onFrame(frame);
      // Each frame is awaited before the next is sent; otherwise later ones would be dropped while
      // a hand-off is pending.
      QTRY_COMPARE(seen.size(), size_t(i + 1));
    }
    // Comparing the first with the third accepts one buffer used every time as well as two taking
    // turns.
    QCOMPARE(seen[0], seen[2]);
  }

  // An item keeps the frame it shows until the next one: the proxy's two frames
  // take turns instead of a new one per frame, and the held one is not written.
  void aSinkHoldingItsFrameGetsTwoFramesInTurn() {
    VideoRenderSinkProxy proxy;
    struct HoldingSink : QObject, corvane::VideoRenderSink {
      void onFrame(std::shared_ptr<corvane::VideoFrame>& f) override {
        // Reads the old frame just before letting it go. Had the proxy written frame 2 into the
        // buffer of frame 1, this would record 2 instead of 1. Six frames give five entries, since
        // the last one is never replaced.
        if (shown) previousFill.push_back(shown->data[0][0]);
        shown = f;
        addresses.push_back(f.get());
      }
      std::shared_ptr<corvane::VideoFrame> shown;
      std::vector<const corvane::VideoFrame*> addresses;
      std::vector<int> previousFill;
    } sink;
    proxy.setTarget(&sink);
    for (int i = 1; i <= 6; ++i) {
      auto frame = i420(64, 48, static_cast<uint8_t>(i));
      proxy.onFrame(frame);
      QTRY_COMPARE(sink.addresses.size(), size_t(i));
    }
    // Starts at 2, the first frame that has a partner two places back: frame 2 must reuse the
    // buffer of frame 0, frame 3 that of frame 1.
    for (size_t i = 2; i < sink.addresses.size(); ++i) {
      QVERIFY2(sink.addresses[i] == sink.addresses[i - 2],
               qPrintable(QString("frame %1 came in a new buffer instead of the one of frame %2").arg(i).arg(i - 2)));
    }
    QVERIFY(sink.addresses[0] != sink.addresses[1]);
    // Each frame the sink still held kept its own picture while the next was copied.
    QCOMPARE(sink.previousFill, (std::vector<int>{1, 2, 3, 4, 5}));
  }

  void aDestroyedTargetEndsDelivery() {
    VideoRenderSinkProxy proxy;
    auto* sink = new RecordingSink;
    proxy.setTarget(sink);
    QVERIFY(proxy.hasOutputTarget());
    auto frame = i420(64, 48, 1);
    proxy.onFrame(frame);
    // The posted hand-off outlives its sink: processing it must not touch the deleted object, and
    // it must still clear the pending state checked at the end.
    delete sink;  // before the hand-off runs
    QVERIFY(!proxy.hasOutputTarget());
    QCOMPARE(proxy.target(), nullptr);
    QCoreApplication::processEvents();
    QVERIFY(!proxy.preferDropFrame());
  }

  void framesAndRetargetingRaceSafely() {
    VideoRenderSinkProxy proxy;
    RecordingSink a;
    RecordingSink b;
    proxy.setTarget(&a);
    std::atomic<bool> done{false};
    std::thread producer([&] {
      int n = 0;
      while (!done.load()) {
        // Widths cycle through 32, 34 and 36, so the proxy also has to change buffer shapes while
        // the target switches.
        auto frame = i420(32 + 2 * (n % 3), 24, static_cast<uint8_t>(n));
        proxy.onFrame(frame);
        ++n;
      }
    });
    for (int i = 0; i < 200; ++i) {
      // The last round has i = 199, which is odd, so the loop ends with a as the target.
      proxy.setTarget(i % 2 ? &a : &b);
      QCoreApplication::processEvents();
    }
    // Bound for good: frames flow again.
    QTRY_VERIFY(!a.live.empty());
    // Must come before join(), as the producer loops until it sees the flag.
    done = true;
    producer.join();
  }
};

// Supplies the application object whose event loop carries the hand-offs. The .moc include is
// needed because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(VideoRenderSinkProxyTest)
#include "VideoRenderSinkProxyTest.moc"
