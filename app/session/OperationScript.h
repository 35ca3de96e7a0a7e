/*
 * Records phone input as JSON events and plays scripts back, with one State for both jobs, so an
 * object is in one of them at a time. Live input enters through touch, navigationKey and scroll.
 * Scripts travel as JSON objects: snapshot returns one, queue and queueConfigured take one. Replay
 * leaves only as signals, so a receiver has to be connected for anything to reach the phone.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <memory>

#include "ScriptTiming.h"

// One phone window's recorder and player of operation scripts. It keeps time
// and emits replay signals; the window sends them to the phone.
class OperationScript : public QObject {
  Q_OBJECT
  Q_PROPERTY(State state READ state NOTIFY stateChanged)
  Q_PROPERTY(int currentRound READ currentRound NOTIFY playbackProgressChanged)
  Q_PROPERTY(int totalRounds READ totalRounds NOTIFY playbackProgressChanged)

 public:
  enum State { Idle = 0, Recording = 1, Paused = 2, Waiting = 3, Playing = 4, PlaybackPaused = 5 };
  Q_ENUM(State)

  static constexpr int kWaitingTimeoutMs = 60000;

  // Null timing: the precise wall-clock one.
  explicit OperationScript(QObject* parent = nullptr) : OperationScript(nullptr, parent) {}
  OperationScript(std::unique_ptr<ScriptTiming> timing, QObject* parent = nullptr);
  ~OperationScript() override;

  State state() const { return state_; }
  int currentRound() const { return currentRound_; }
  int totalRounds() const { return totalRounds_; }

  Q_INVOKABLE void record();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void touch(int action, int x, int y, int width, int height);
  Q_INVOKABLE void navigationKey(int key);
  Q_INVOKABLE void scroll(int x, int y, int width, int height, int direction);
  Q_INVOKABLE QJsonObject snapshot();
  // No property or signal goes with this, so a view that shows running time has to ask again by
  // itself.
  Q_INVOKABLE qint64 elapsedMs() const;

  Q_INVOKABLE bool queue(const QJsonObject& script, int repeats, int intervalSeconds);
  Q_INVOKABLE bool queueConfigured(const QJsonObject& script);
  Q_INVOKABLE void connected();
  Q_INVOKABLE void pausePlayback();
  Q_INVOKABLE void resumePlayback();
  Q_INVOKABLE void stop();

  void onStepTimer();

 signals:
  void stateChanged();
  // Serves both round properties, so a change to either has to emit it or bindings keep the old
  // number.
  void playbackProgressChanged();
  // The position travels with the size of the area it belongs to, so a receiver can scale it: x 50
  // of width 100 is half way across on any screen.
  void replayTouch(int action, int x, int y, int width, int height);
  void replayKey(int key);
  void replayScroll(int x, int y, int width, int height, int direction);
  void connectionTimedOut();

 private:
  void setState(State state);
  qint64 clock() const;
  void restartClock();
  qint64 recordTime() const;
  qint64 playbackTime() const;
  void append(QJsonObject event);
  bool prepare(const QJsonObject& script, const QJsonObject& settings);
  void schedule(qint64 delayMs);
  void advance();
  void replayTouchEvent(const QJsonObject& event, qint64 due);
  bool isStillTap(int downIndex, const QJsonObject& down) const;
  void emitTouch(int action, const QJsonObject& event);

  // Declared first among the fields and so destroyed last of them.
  std::unique_ptr<ScriptTiming> timing_;
  State state_ = Idle;
  QJsonArray events_;
  QJsonObject heldTouch_;
  QJsonObject pausedTouch_;
  qint64 playbackBaseMs_ = 0;
  qint64 clockStartMs_ = 0;
  qint64 durationMs_ = 0;
  qint64 roundStartMs_ = 0;
  qint64 eventIndex_ = 0;
  int roundsLeft_ = -1;
  int currentRound_ = 0;
  int totalRounds_ = 0;
  bool inInterval_ = false;
  int intervalMs_ = 0;
  qint64 durationLimitMs_ = 0;
  double speed_ = 1.0;
  bool jitter_ = false;
  int jitterDx_ = 0;
  int jitterDy_ = 0;
};
