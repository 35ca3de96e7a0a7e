#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long the interface thread's event loop went without a turn: the gaps
// between ticks of a precise short timer. A QML Timer cannot tell, it follows
// the animation clock and ticks at most once a frame while the window
// animates, so a slow frame would read as a busy thread. Offered to the
// end-to-end driver only.
class LoopGapProbe : public QObject {
  Q_OBJECT
  Q_PROPERTY(double longestMs READ longestMs NOTIFY measured)
  Q_PROPERTY(int gapsOverThreshold READ gapsOverThreshold NOTIFY measured)
  // The most processor time the probe's thread itself spent between two ticks: what a gap
  // costs without the time a busy machine kept the thread waiting for a core.
  Q_PROPERTY(double longestCpuMs READ longestCpuMs NOTIFY measured)

 public:
  static constexpr int kTickMs = 5;

  explicit LoopGapProbe(QObject* parent = nullptr);

  // Starts afresh, ticking every tickMs; a gap longer than thresholdMs counts once.
  // A gap reads up to one tick long: short ticks for a frame's budget, the default
  // where the probe runs for minutes beside what it measures.
  Q_INVOKABLE void begin(int thresholdMs, int tickMs = kTickMs);
  Q_INVOKABLE void end();

  double longestMs() const;
  double longestCpuMs() const;
  int gapsOverThreshold() const { return gapsOver_; }

 signals:
  void measured();

 private:
  void tick();

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0;
  qint64 longestNs_ = 0;
  qint64 lastCpuNs_ = 0;
  qint64 longestCpuNs_ = 0;
  qint64 thresholdNs_ = 0;
  int gapsOver_ = 0;
};
