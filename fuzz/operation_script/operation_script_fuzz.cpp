// An operation-script file as the store lists and loads it, and a script that
// the store finds valid played to its end by the player on a manual clock.
#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "session/OperationScript.h"
#include "session/OperationScriptStore.h"

namespace {

constexpr int kMaxSteps = 20000;  // keeps one input well inside the fuzzer's time limit

// The player's clock, moved by the fuzz target: each armed step fires at once.
class ManualTiming : public ScriptTiming {
 public:
  qint64 nowMs() const override { return now; }
  void startStep(int delayMs) override { due = now + delayMs; }
  void stopStep() override { due = -1; }
  void runOut() {
    for (int steps = 0; due >= 0 && steps < kMaxSteps; ++steps) {
      now = due;
      due = -1;
      onStep();
    }
  }
  qint64 now = 0;
  qint64 due = -1;
};

const QString& scriptFolder() {
  static const QTemporaryDir dir;  // removed at exit
  static const QString folder = dir.path();
  return folder;
}

void play(const QJsonObject& script, bool configured) {
  auto timing = std::make_unique<ManualTiming>();
  ManualTiming* clock = timing.get();
  OperationScript player(std::move(timing));
  const bool queued = configured ? player.queueConfigured(script) : player.queue(script, 2, 0);
  if (!queued) return;
  player.connected();
  clock->runOut();
  player.stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString name = QStringLiteral("fuzz");
  OperationScriptStore store(scriptFolder());
  {
    QFile file(store.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  store.entries();
  const QJsonObject script = store.load(name);
  if (!OperationScriptStore::isValidScript(script)) return 0;
  OperationScriptStore::isValidRunSettings(script.value(QStringLiteral("runSettings")).toObject());
  play(script, false);
  play(script, true);
  return 0;
}
