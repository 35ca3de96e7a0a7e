// Capture to paint at 720p30 over loopback, through the program's video path:
// a peer-to-peer session against the emulator's phone-media (its pictures carry
// their capture time, see CaptureStamp.h) hands frames to the sink proxy, the
// proxy to the phone window's picture item, and the item is painted into an
// image whose pixels give the stamp back. Run by hand inside a loopback-only
// network, e.g.
//   unshare -n sh -c 'ip link set lo up && ORVO_ICE_LOCAL_ADDRESSES=127.0.0.1 build-release/bin/bench_glass_to_glass'
// Frames counted: BENCH_LATENCY_FRAMES, 3000 unless set.
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CaptureStamp.h"
#include "SoundServer.h"
#include "StampedPaint.h"
#include "TimedSinkProxy.h"
#include "client/p2p/WebrtcClient.h"
#include "core/media/WebrtcEngine.h"
#include "rtc/TaskThread.h"
#include "support/Emulator.h"
#include "support/RecordingObserver.h"

namespace {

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
  std::printf("%-22s p50 %7.2f ms  p95 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", name, percentileMs(values, 0.50),
              percentileMs(values, 0.95), percentileMs(values, 0.99), percentileMs(values, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  // No screen is needed: the item is painted into an image.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

  const size_t wanted = framesWanted();
  StampedPaint item(wanted);
  // A phone held landscape: its 1280x720 picture drawn upright, one to one.
  item.setSize(QSizeF(1280, 720));
  item.setStreamRotation(90);
  TimedSinkProxy proxy(item);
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

  // Room for a slow start and for frames dropped on the way, not a measure.
  const int limitMs = static_cast<int>(wanted * 1000 / 10 + 30000);
  QObject::connect(&item, &StampedPaint::enough, &app, &QCoreApplication::quit);
  QTimer::singleShot(limitMs, &app, &QCoreApplication::quit);
  app.exec();

  engine->signaling_thread()->blockingCall([&] {
    client->stop();
    client->setSessionObserver(nullptr);
    client->setVideoSink(nullptr);
    client.reset();
  });

  const StampedPaint::Figures figures = item.figures();
  std::printf("glass to glass, phone-media 1280x720 stamped -> WebrtcClient -> VideoRenderSinkProxy -> "
              "VideoRenderItemEx::paint\n");
  std::printf("frames %zu (wanted %zu) over %.1f s, %.1f fps painted; unreadable %ld, repeated %ld, "
              "no delivery time %ld\n",
              figures.total.size(), wanted, figures.seconds,
              figures.seconds > 0 ? figures.total.size() / figures.seconds : 0.0, figures.unreadable,
              figures.repeated, figures.undelivered);
  printRow("capture -> paint", figures.total);
  printRow("capture -> decoded", figures.toDelivery);
  printRow("decoded -> paint", figures.toPaint);
  if (figures.total.size() < wanted) {
    std::fprintf(stderr, "too few stamped frames were painted\n");
    return 1;
  }
  return 0;
}
