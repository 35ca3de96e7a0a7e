#pragma once

#include <QElapsedTimer>
#include <cmath>
#include <QObject>
#include <QTimer>

// The interface thread's longest gap between turns of its event loop: a
// precise 1 ms timer. A QML Timer cannot tell: it is driven by the animation
// clock, so it fires at most once a frame and reads every frame as a stall.
class IntervalProbe : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(double longest READ longest NOTIFY runningChanged)

 public:
  explicit IntervalProbe(QObject* parent = nullptr) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) longestNs_ = qMax(longestNs_, now - last_);
      last_ = now;
    });
  }

  Q_INVOKABLE void begin() {
    last_ = -1;
    longestNs_ = 0;
    clock_.start();
    setRunning(true);
  }
  bool running() const { return timer_.isActive(); }
  void setRunning(bool on) {
    if (on == timer_.isActive()) return;
    if (on) timer_.start();
    else timer_.stop();
    emit runningChanged();
  }
  // Milliseconds, to a tenth.
  double longest() const { return std::round(double(longestNs_) / 1e5) / 10; }

 signals:
  void runningChanged();

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  qint64 longestNs_ = 0;
};
