// Operation-script playback with real timers: a script of 1,000 touch events
// (taps 5 to 50 ms apart as recorded) replayed at speed 5 by OperationScript's
// precise step timer. Prints how late each event left against the schedule
// fixed when playback started, and against the player's own schedule (which
// moves a round's time 0 by a late touch), and whether every event came out
// once and in order. Run by hand, e.g. build-release/bin/bench_script_playback.
// Rounds: BENCH_SCRIPT_ROUNDS, 5 unless set.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OperationScript.h"

namespace {

constexpr int kEvents = 1000;
constexpr double kSpeed = 5;

struct Script {
  QJsonObject document;
  std::vector<qint64> recordedMs;
};

Script tapScript() {
  Script script;
  QRandomGenerator random(7);
  QJsonArray events;
  qint64 ms = 0;
  for (int i = 0; i < kEvents; ++i) {
    ms += 5 + random.bounded(46);
    script.recordedMs.push_back(ms);
    events.append(QJsonObject{{"type", "touch"}, {"action", i % 2 == 0 ? 0 : 1}, {"x", i % 100}, {"y", i % 200},
                              {"width", 100}, {"height", 200}, {"ms", ms}});
  }
  script.document = QJsonObject{
      {"version", 1},
      {"durationMs", ms + 10},
      {"events", events},
      {"runSettings", QJsonObject{{"mode", "count"}, {"repeats", 1}, {"durationSeconds", 60}, {"intervalSeconds", 0},
                                  {"speed", kSpeed}, {"jitter", false}}}};
  return script;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

void printRow(const char* name, const std::vector<double>& values) {
  std::printf("%-34s p50 %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", name, percentile(values, 0.50),
              percentile(values, 0.95), percentile(values, 0.99), percentile(values, 1.0));
}

int rounds() {
  const char* text = std::getenv("BENCH_SCRIPT_ROUNDS");
  const int wanted = text ? std::atoi(text) : 0;
  return wanted > 0 ? wanted : 5;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const Script script = tapScript();
  std::vector<double> fromStart;
  std::vector<double> fromSchedule;
  int lost = 0;
  int outOfOrder = 0;

  for (int round = 0; round < rounds(); ++round) {
    OperationScript player;
    QElapsedTimer clock;
    std::vector<double> sentMs;
    std::vector<int> sentX;
    QObject::connect(&player, &OperationScript::replayTouch, [&](int, int x, int, int, int) {
      sentMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
      sentX.push_back(x);
    });
    QObject::connect(&player, &OperationScript::stateChanged, [&] {
      if (player.state() == OperationScript::Idle) app.quit();
    });
    if (!player.queueConfigured(script.document)) {
      std::fprintf(stderr, "the script was refused\n");
      return 1;
    }
    clock.start();
    player.connected();
    app.exec();

    lost += kEvents - static_cast<int>(sentMs.size());
    double shift = 0;
    for (size_t i = 0; i < sentMs.size(); ++i) {
      if (sentX[i] != static_cast<int>(i % 100)) ++outOfOrder;
      const double due = std::round(static_cast<double>(script.recordedMs[i]) / kSpeed);
      fromStart.push_back(std::max(0.0, sentMs[i] - due));
      // The player counts a touch as on time and moves the rest of the round by its lateness.
      const double late = std::max(0.0, sentMs[i] - (due + shift));
      fromSchedule.push_back(late);
      shift += late;
    }
  }

  std::printf("%d rounds of %d touch events at speed %.0f\n", rounds(), kEvents, kSpeed);
  printRow("lateness against playback start", fromStart);
  printRow("lateness against the player's plan", fromSchedule);
  std::printf("events lost %d, out of order %d\n", lost, outOfOrder);
  return lost == 0 && outOfOrder == 0 ? 0 : 1;
}
