/*
 * Records touches, keys and scrolls as JSON events with a time stamp, and plays such scripts back
 * as signals. A recording goes from Idle to Recording and Paused, and snapshot hands it out; a
 * playback is queued into Waiting, starts on connected() and moves between Playing and
 * PlaybackPaused. Times are a clock, restarted at each start or resume, plus a base carried over
 * pauses. One step timer serves both the connection timeout and the playback, where advance emits
 * what is due and sets the timer for the next event. stop() clears everything and leads back to
 * Idle.
 */
#include "OperationScript.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "OperationScriptStore.h"

namespace {

int clampInt(int value, int low, int high) { return std::max(low, std::min(value, high)); }

int jitterDraw() {
  // Scales a 32-bit draw to 0..6 and shifts it to -3..3: a draw of 0 gives -3, one of 2147483648
  // gives 3 - 3 = 0. The 64-bit type keeps the product from overflowing.
  const quint64 r = QRandomGenerator::global()->generate();
  return static_cast<int>((7 * r) >> 32) - 3;
}

}  // namespace

OperationScript::OperationScript(std::unique_ptr<ScriptTiming> timing, QObject* parent)
    : QObject(parent), timing_(timing ? std::move(timing) : std::make_unique<PreciseScriptTiming>()) {
  timing_->onStep = [this] { onStepTimer(); };
}

// The callback captures this, and timing_ is destroyed only after this body, so the link is cut
// first.
OperationScript::~OperationScript() { timing_->onStep = nullptr; }

void OperationScript::setState(State state) {
  // The new state is stored before the signal, so a slot that reads it or calls back in here finds
  // it in force.
  if (state_ == state) return;
  state_ = state;
  emit stateChanged();
}

qint64 OperationScript::clock() const { return timing_->nowMs() - clockStartMs_; }

void OperationScript::restartClock() { clockStartMs_ = timing_->nowMs(); }

// Time of the finished stretches plus the running one: 3000 ms recorded before a pause and 500 ms
// since give 3500, and the pause itself does not count.
qint64 OperationScript::recordTime() const { return durationMs_ + clock(); }

// Runs on through all rounds and intervals; the time within a round is this minus roundStartMs_.
qint64 OperationScript::playbackTime() const { return state_ == Playing ? playbackBaseMs_ + clock() : playbackBaseMs_; }

// ---- Recording ----

void OperationScript::record() {
  if (state_ != Idle && state_ != Paused) return;
  restartClock();
  setState(Recording);
}

void OperationScript::append(QJsonObject event) {
  event.insert(QStringLiteral("ms"), recordTime());
  events_.append(event);
}

void OperationScript::touch(int action, int x, int y, int width, int height) {
  if (state_ != Recording || action < 0 || action > 2 || width < 1 || height < 1) return;
  // A press (0) needs no touch held, a release (1) or move (2) needs one; anything else is
  // dropped, so recorded touches stay paired.
  if ((action == 0) != heldTouch_.isEmpty()) return;
  QJsonObject event{{QStringLiteral("type"), QStringLiteral("touch")},
                    {QStringLiteral("action"), action},
                    {QStringLiteral("x"), clampInt(x, 0, width)},
                    {QStringLiteral("y"), clampInt(y, 0, height)},
                    {QStringLiteral("width"), width},
                    {QStringLiteral("height"), height}};
  append(event);
  if (action == 1) {
    heldTouch_ = QJsonObject();
  } else {
    heldTouch_ = event;
  }
}

void OperationScript::navigationKey(int key) {
  if (state_ != Recording || (key != 3 && key != 4 && key != 187)) return;
  append({{QStringLiteral("type"), QStringLiteral("key")}, {QStringLiteral("code"), key}});
}

void OperationScript::scroll(int x, int y, int width, int height, int direction) {
  if (state_ != Recording || width < 1 || height < 1 || (direction != 1 && direction != -1)) return;
  append({{QStringLiteral("type"), QStringLiteral("scroll")},
          {QStringLiteral("direction"), direction},
          {QStringLiteral("x"), clampInt(x, 0, width)},
          {QStringLiteral("y"), clampInt(y, 0, height)},
          {QStringLiteral("width"), width},
          {QStringLiteral("height"), height}});
}

void OperationScript::pause() {
  if (state_ != Recording) return;
  // A touch still held is released here, so the recording does not end with a finger down. This
  // must come before the duration grows: with 2000 ms from before and 1000 ms now, the release is
  // stamped 3000, but after the addition it would get 4000.
  if (!heldTouch_.isEmpty()) {
    QJsonObject up = heldTouch_;
    up.insert(QStringLiteral("action"), 1);
    append(up);
    heldTouch_ = QJsonObject();
  }
  durationMs_ += clock();
  setState(Paused);
}

QJsonObject OperationScript::snapshot() {
  // Asking for a snapshot pauses a running recording; record() can continue it afterwards. During
  // a playback the result is empty.
  pause();
  if (state_ != Paused || events_.isEmpty()) return {};
  return {
      {QStringLiteral("version"), 1}, {QStringLiteral("durationMs"), durationMs_}, {QStringLiteral("events"), events_}};
}

qint64 OperationScript::elapsedMs() const {
  switch (state_) {
    case Recording:
      return durationMs_ + clock();
    case Paused:
      return durationMs_;
    case Playing:
      return playbackBaseMs_ + clock();
    case PlaybackPaused:
      return playbackBaseMs_;
    default:
      return 0;
  }
}

// ---- Playback ----

bool OperationScript::queueConfigured(const QJsonObject& script) {
  const QJsonValue settings = script.value(QStringLiteral("runSettings"));
  // Only absent settings fall back to the defaults. Settings that are no object become an empty
  // one and are left to the check in prepare.
  if (settings.isUndefined()) return prepare(script, OperationScriptStore::defaultRunSettings());
  return prepare(script, settings.toObject());
}

bool OperationScript::queue(const QJsonObject& script, int repeats, int intervalSeconds) {
  QJsonObject settings = OperationScriptStore::defaultRunSettings();
  settings.insert(QStringLiteral("repeats"), repeats);
  settings.insert(QStringLiteral("intervalSeconds"), intervalSeconds);
  return prepare(script, settings);
}

bool OperationScript::prepare(const QJsonObject& script, const QJsonObject& settings) {
  // All checks come before the first change. Only Idle passes, so a paused recording has to be
  // stopped before a script can be queued.
  if (state_ != Idle || !OperationScriptStore::isValidScript(script) ||
      !OperationScriptStore::isValidRunSettings(settings)) {
    return false;
  }
  events_ = script.value(QStringLiteral("events")).toArray();
  durationMs_ = static_cast<qint64>(script.value(QStringLiteral("durationMs")).toDouble());
  const QString mode = settings.value(QStringLiteral("mode")).toString();
  if (mode == QLatin1String("count")) {
    roundsLeft_ = totalRounds_ = settings.value(QStringLiteral("repeats")).toInt();
  } else {
    // -1 stands for no limit on rounds, as advance counts down only from a positive number; a
    // total of 0 goes with it.
    roundsLeft_ = -1;
    totalRounds_ = 0;
  }
  currentRound_ = 0;
  inInterval_ = false;
  emit playbackProgressChanged();
  durationLimitMs_ =
      mode == QLatin1String("duration") ? qint64(settings.value(QStringLiteral("durationSeconds")).toInt()) * 1000 : 0;
  intervalMs_ = settings.value(QStringLiteral("intervalSeconds")).toInt() * 1000;
  speed_ = settings.value(QStringLiteral("speed")).toDouble();
  jitter_ = settings.value(QStringLiteral("jitter")).toBool();
  jitterDx_ = jitterDy_ = 0;
  playbackBaseMs_ = roundStartMs_ = eventIndex_ = 0;
  pausedTouch_ = QJsonObject();
  setState(Waiting);
  // In Waiting this timer is the connection timeout; connected() starts it anew with 0 for the
  // first step.
  timing_->startStep(kWaitingTimeoutMs);
  return true;
}

void OperationScript::connected() {
  if (state_ != Waiting) return;
  restartClock();
  currentRound_ = 1;
  emit playbackProgressChanged();
  setState(Playing);
  timing_->startStep(0);
}

void OperationScript::onStepTimer() {
  if (state_ == Playing) {
    advance();
  } else if (state_ == Waiting) {
    // Stopped before the signal, so a slot of connectionTimedOut finds Idle and can queue again.
    stop();
    emit connectionTimedOut();
  }
}

void OperationScript::schedule(qint64 delayMs) {
  // A wait is cut to what the duration limit leaves: at 9000 ms of 10000, a delay of 5000 becomes
  // 1000, and advance then stops the playback on time.
  if (durationLimitMs_ > 0) delayMs = std::min(delayMs, std::max<qint64>(0, durationLimitMs_ - playbackTime()));
  timing_->startStep(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
}

void OperationScript::advance() {
  // The state is tested again for each event because a slot of the replay signals may pause or
  // stop the playback.
  while (state_ == Playing) {
    if (durationLimitMs_ > 0 && playbackTime() >= durationLimitMs_) {
      stop();
      return;
    }
    if (inInterval_ && playbackTime() >= roundStartMs_) {
      inInterval_ = false;
      ++currentRound_;
      emit playbackProgressChanged();
    }
    const bool roundEnd = eventIndex_ >= events_.size();
    const QJsonObject event = roundEnd ? QJsonObject() : events_.at(static_cast<int>(eventIndex_)).toObject();
    // Past the last event the target is the script's full length, so silence recorded at the end
    // is played as well.
    const double target = roundEnd ? double(durationMs_) : event.value(QStringLiteral("ms")).toDouble(0);
    // At speed 2 an event stamped 3000 is due at 1500; with 1200 ms of the round gone, the timer
    // gets 300.
    const qint64 due = std::llround(target / speed_);
    // Negative during an interval, when roundStartMs_ lies ahead, so a timer that fires early just
    // waits for the rest.
    const qint64 roundTime = playbackTime() - roundStartMs_;
    if (due > roundTime) {
      schedule(due - roundTime);
      return;
    }
    if (roundEnd) {
      if (roundsLeft_ > 0 && --roundsLeft_ == 0) {
        stop();
        return;
      }
      eventIndex_ = 0;
      inInterval_ = true;
      // At least 1 ms lies between rounds, so control returns to the timer even for a script
      // repeated without an interval.
      const qint64 gap = intervalMs_ >= 2 ? intervalMs_ : 1;
      roundStartMs_ = playbackTime() + gap;
      schedule(gap);
      return;
    }
    // Moved on before the emit, so a pause and resume from within a slot does not replay the same
    // event.
    ++eventIndex_;
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("key")) {
      emit replayKey(event.value(QStringLiteral("code")).toInt(0));
    } else if (type == QLatin1String("scroll")) {
      emit replayScroll(event.value(QStringLiteral("x")).toInt(), event.value(QStringLiteral("y")).toInt(),
                        event.value(QStringLiteral("width")).toInt(), event.value(QStringLiteral("height")).toInt(),
                        event.value(QStringLiteral("direction")).toInt());
    } else {
      replayTouchEvent(event, due);
    }
  }
}

// True if no touch event up to the release changes position or frame size. Keys and scrolls in
// between are passed over. Only such taps get jitter; a swipe keeps its recorded path.
bool OperationScript::isStillTap(int downIndex, const QJsonObject& down) const {
  for (int i = downIndex + 1; i < events_.size(); ++i) {
    const QJsonObject e = events_.at(i).toObject();
    if (e.value(QStringLiteral("type")).toString() != QLatin1String("touch")) continue;
    for (const char* key : {"x", "y", "width", "height"}) {
      if (e.value(QLatin1String(key)).toInt() != down.value(QLatin1String(key)).toInt()) return false;
    }
    if (e.value(QStringLiteral("action")).toInt() == 1) break;
  }
  return true;
}

// For example, a touch due at 1000 but played at 1020 moves the start of the round by 20, and one
// due at 1500 then plays at 1520. Keys and scrolls do not come through here and leave the start
// alone.
void OperationScript::replayTouchEvent(const QJsonObject& event, qint64 due) {
  // Lateness moves the round's time 0, so later events keep their spacing.
  roundStartMs_ = playbackTime() - due;
  const int action = event.value(QStringLiteral("action")).toInt(0);
  const int width = event.value(QStringLiteral("width")).toInt(0);
  const int height = event.value(QStringLiteral("height")).toInt(0);
  if (action == 0) {
    jitterDx_ = jitterDy_ = 0;
    // The index already points past this event, hence the -1. The offset is drawn once at the
    // press and kept, so the release lands on the same spot.
    if (jitter_ && isStillTap(static_cast<int>(eventIndex_) - 1, event)) {
      jitterDx_ = jitterDraw();
      jitterDy_ = jitterDraw();
    }
  }
  QJsonObject replayed = event;
  replayed.insert(QStringLiteral("x"), clampInt(event.value(QStringLiteral("x")).toInt(0) + jitterDx_, 0, width));
  replayed.insert(QStringLiteral("y"), clampInt(event.value(QStringLiteral("y")).toInt(0) + jitterDy_, 0, height));
  // Holds the shifted position, so a lift on pause or stop happens where the finger was really put
  // down.
  heldTouch_ = action == 1 ? QJsonObject() : replayed;
  emitTouch(action, replayed);
}

void OperationScript::emitTouch(int action, const QJsonObject& event) {
  emit replayTouch(action, event.value(QStringLiteral("x")).toInt(), event.value(QStringLiteral("y")).toInt(),
                   event.value(QStringLiteral("width")).toInt(), event.value(QStringLiteral("height")).toInt());
}

void OperationScript::pausePlayback() {
  if (state_ != Playing) return;
  timing_->stopStep();
  // Added before the state changes, since outside Playing the playback time is the base alone.
  playbackBaseMs_ += clock();
  pausedTouch_ = heldTouch_;
  heldTouch_ = QJsonObject();
  setState(PlaybackPaused);
  if (!pausedTouch_.isEmpty()) emitTouch(1, pausedTouch_);
}

void OperationScript::resumePlayback() {
  if (state_ != PlaybackPaused) return;
  restartClock();
  heldTouch_ = pausedTouch_;
  pausedTouch_ = QJsonObject();
  setState(Playing);
  // Presses again where the pause lifted the finger, so the rest of the gesture has a touch to
  // continue.
  if (!heldTouch_.isEmpty()) emitTouch(0, heldTouch_);
  // A slot of the signals above may have paused or stopped again, and then no step may be started.
  if (state_ == Playing) timing_->startStep(0);
}

void OperationScript::stop() {
  timing_->stopStep();
  // Taken before the state and the held touch are cleared. Only Playing needs a lift: a paused
  // playback has already sent it, and a touch held while recording was never replayed.
  const QJsonObject lifted = state_ == Playing ? heldTouch_ : QJsonObject();
  heldTouch_ = QJsonObject();
  events_ = QJsonArray();
  pausedTouch_ = QJsonObject();
  durationMs_ = playbackBaseMs_ = 0;
  inInterval_ = false;
  currentRound_ = totalRounds_ = 0;
  emit playbackProgressChanged();
  setState(Idle);
  if (!lifted.isEmpty()) emitTouch(1, lifted);
}
