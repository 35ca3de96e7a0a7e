#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// The recorder's clock and its one single-shot step timer; tests put a manual
// clock in their place.
class ScriptTiming {
 public:
  virtual ~ScriptTiming() = default;
  // Monotonic milliseconds.
  virtual qint64 nowMs() const = 0;
  virtual void startStep(int delayMs) = 0;
  virtual void stopStep() = 0;

  std::function<void()> onStep;
};

class PreciseScriptTiming final : public ScriptTiming {
 public:
  PreciseScriptTiming() {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (onStep) onStep();
    });
  }
  qint64 nowMs() const override { return clock_.elapsed(); }
  void startStep(int delayMs) override { timer_.start(delayMs); }
  void stopStep() override { timer_.stop(); }

 private:
  QElapsedTimer clock_;
  QTimer timer_;
};
