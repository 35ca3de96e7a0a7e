// Capture to screen at 720p30 over loopback, through the program's video path:
// a peer-to-peer session against the emulator's phone-media (its pictures carry
// their capture time, see CaptureStamp.h) hands frames to the sink proxy, the
// proxy to the phone window's picture item in a real window on the X display,
// and the stamp is read back from the X server's own pixels. Beside it the
// SDK's part alone (capture to the decoded frame at the proxy). Run by hand
// under an X display (Xvfb) inside a loopback-only network, e.g.
//   unshare -n sh -c 'ip link set lo up && build-release/bin/bench_glass_to_glass'
// Pictures counted: BENCH_LATENCY_FRAMES, 3000 unless set; the render loop is
// Qt's (QSG_RENDER_LOOP=basic or threaded).
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CaptureStamp.h"
#include "ScreenStampReader.h"
#include "SoundServer.h"
#include "TimedSinkProxy.h"
#include "VideoRenderItemEx.h"
#include "client/p2p/WebrtcClient.h"
#include "core/media/WebrtcEngine.h"
#include "rtc/TaskThread.h"
#include "support/Emulator.h"
#include "support/RecordingObserver.h"

namespace {

// Pictures before the stream settles (first key frame, jitter buffer), not counted.
constexpr size_t kWarmup = 60;
// Anything over ten seconds is a misread that passed the check bits.
constexpr uint32_t kMisread = 10'000'000u;

size_t framesWanted() {
  const char* text = std::getenv("BENCH_LATENCY_FRAMES");
  long wanted = text ? std::atol(text) : 0;
  return wanted > 0 ? static_cast<size_t>(wanted) : 3000;
}

double percentileMs(std::vector<uint32_t> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[index] / 1000.0;
}

void printRow(const char* name, const std::vector<uint32_t>& values) {
  std::printf("%-22s p50 %7.2f ms  p95 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%zu)\n", name,
              percentileMs(values, 0.50), percentileMs(values, 0.95), percentileMs(values, 0.99),
              percentileMs(values, 1.0), values.size());
}

struct Sighting {
  uint32_t stamp;
  uint32_t at;
};

// Watches the screen on a thread of its own for each new stamp, about every millisecond.
class ScreenWatch {
 public:
  void start(QRect area) {
    area_ = area;
    thread_ = std::thread([this] { watch(); });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  size_t count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sightings_.size();
  }
  std::vector<Sighting> sightings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sightings_;
  }
  bool ok() const { return ok_; }

 private:
  void watch() {
    ScreenStampReader reader;
    ok_ = reader.ok();
    uint32_t last = 0;
    while (!stop_ && ok_) {
      const auto stamp = reader.read(area_.x(), area_.y(), area_.width(), area_.height());
      const uint32_t at = CaptureStamp::now();
      if (stamp && *stamp != last && at - *stamp < kMisread) {
        last = *stamp;
        std::lock_guard<std::mutex> lock(mutex_);
        sightings_.push_back({*stamp, at});
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  QRect area_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ok_{true};
  mutable std::mutex mutex_;
  std::vector<Sighting> sightings_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display (DISPLAY), e.g. Xvfb\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  QGuiApplication app(argc, argv);
  rtc::test::SoundServer sound;
  if (!sound.ok()) {
    std::fprintf(stderr, "no sound server of the bench's own: %s\n", sound.log().c_str());
    return 1;
  }

  const std::string pad = "G2G0001";
  Json::Value phoneMedia;
  phoneMedia["width"] = 1280;
  phoneMedia["height"] = 720;
  phoneMedia["captureStamp"] = true;
  corvane::test::Emulator emulator({pad}, phoneMedia);
  if (!emulator.ok()) {
    std::fprintf(stderr, "the emulator did not start\n");
    return 1;
  }
  const auto token = emulator.applyToken(pad);
  if (!token.ok) {
    std::fprintf(stderr, "no token from the emulator\n");
    return 1;
  }

  // A phone held landscape: its 1280x720 picture drawn upright, one to one.
  QQuickWindow window;
  window.setFlags(Qt::FramelessWindowHint);
  window.setColor(Qt::black);
  window.setGeometry(0, 0, 1280, 720);
  VideoRenderItemEx item;
  item.setParentItem(window.contentItem());
  item.setSize(QSizeF(1280, 720));
  item.setStreamRotation(90);
  window.show();

  std::mutex deliveriesMutex;
  std::unordered_map<uint32_t, uint32_t> deliveries;  // stamp -> time at the proxy
  TimedSinkProxy proxy([&](uint32_t stamp, uint32_t micros) {
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    deliveries.emplace(stamp, micros);
  });
  proxy.setTarget(&item);

  auto* engine = corvane::WebrtcEngine::getInstance();
  corvane::test::RecordingObserver observer;
  corvane::PhoneConfig config;
  config.padCode = pad;
  auto client = *engine->signaling_thread()->blockingCall([&] {
    auto created = corvane::WebrtcClient::create(config);
    created->setSessionObserver(&observer);
    created->setVideoSink(&proxy);
    created->start(token.appId, token.roomCode, token.roomToken, "user", token.signalServer, token.stuns,
                   token.turns);
    return created;
  });

  const size_t wanted = framesWanted();
  ScreenWatch watch;
  bool watching = false;
  QTimer progress;
  QObject::connect(&progress, &QTimer::timeout, &app, [&] {
    if (!watching && window.isExposed()) {
      watching = true;
      watch.start(QRect(window.mapToGlobal(QPoint(0, 0)), QSize(1280, 720)));
    }
    if (watching && (!watch.ok() || watch.count() >= wanted + kWarmup)) app.quit();
  });
  progress.start(100);
  // Room for a slow start and for pictures dropped on the way, not a measure.
  QTimer::singleShot(static_cast<int>(wanted * 1000 / 10 + 30000), &app, &QCoreApplication::quit);
  app.exec();
  watch.stop();

  engine->signaling_thread()->blockingCall([&] {
    client->stop();
    client->setSessionObserver(nullptr);
    client->setVideoSink(nullptr);
    client.reset();
  });
  if (!watch.ok()) {
    std::fprintf(stderr, "the X server's pixels could not be read\n");
    return 1;
  }

  const std::vector<Sighting> sightings = watch.sightings();
  std::vector<uint32_t> total, sdk, toScreen;
  std::unordered_set<uint32_t> shown;
  for (size_t i = kWarmup; i < sightings.size(); ++i) {
    total.push_back(sightings[i].at - sightings[i].stamp);
    shown.insert(sightings[i].stamp);
  }
  long neverShown = 0;
  double seconds = 0;
  size_t decoded = 0;
  if (sightings.size() > kWarmup + 1) {
    const uint32_t first = sightings[kWarmup].stamp;
    const uint32_t last = sightings.back().stamp;
    seconds = (sightings.back().at - sightings[kWarmup].at) / 1e6;
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    for (const auto& [stamp, at] : deliveries) {
      if (stamp - first > last - first) continue;  // outside the counted stretch
      ++decoded;
      sdk.push_back(at - stamp);
      if (!shown.count(stamp)) ++neverShown;
    }
    for (size_t i = kWarmup; i < sightings.size(); ++i) {
      auto delivered = deliveries.find(sightings[i].stamp);
      if (delivered != deliveries.end()) toScreen.push_back(sightings[i].at - delivered->second);
    }
  }
  const char* loop = std::getenv("QSG_RENDER_LOOP");
  std::printf("glass to glass, phone-media 1280x720 stamped -> WebrtcClient -> VideoRenderSinkProxy -> "
              "VideoRenderItemEx in a window (render loop %s) -> X server's pixels\n",
              loop && *loop ? loop : "Qt's default");
  std::printf("pictures shown %zu (wanted %zu) over %.1f s: %.1f a second; decoded %zu (%.1f a second), "
              "never shown %ld\n",
              total.size(), wanted, seconds, seconds > 0 ? total.size() / seconds : 0.0, decoded,
              seconds > 0 ? decoded / seconds : 0.0, neverShown);
  printRow("capture -> screen", total);
  printRow("capture -> decoded", sdk);
  printRow("decoded -> screen", toScreen);
  const double sdkP50 = percentileMs(sdk, 0.5);
  if (sdkP50 > 0) {
    std::printf("screen / SDK alone: p50 %.2fx, p95 %.2fx\n", percentileMs(total, 0.5) / sdkP50,
                percentileMs(total, 0.95) / std::max(0.001, percentileMs(sdk, 0.95)));
  }
  if (total.size() < wanted) {
    std::fprintf(stderr, "too few stamped pictures were seen on the screen\n");
    return 1;
  }
  return 0;
}
