/*
 * Exercises OperationScript, which records touches and keys and plays them back, on a clock that
 * moves only when a test moves it. make() gives the script a ManualTiming, keeps a raw pointer to
 * it, and logs each replayed event with the clock's time. A playback test queues a document, calls
 * connected() to end the Waiting state, then moves time with advanceTo() and compares the log. The
 * expected times are therefore exact, and minutes of playback pass at once.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include "OperationScript.h"

namespace {

// A clock the test moves; the armed step fires when time reaches it.
class ManualTiming : public ScriptTiming {
 public:
  qint64 nowMs() const override { return now; }
  // Holds a single armed step: a new call replaces the one before, and -1 means that none is
  // armed.
  void startStep(int delayMs) override { due = now + delayMs; }
  void stopStep() override { due = -1; }
  // Moves time forward, firing every step that falls due on the way.
  void advanceTo(qint64 t) {
    // The clock stops at each due time, so a replay is stamped with the moment it fell due and not
    // with t. due is cleared before onStep() because that call may arm the next step, which this
    // loop then fires too if it is due by t.
    while (due >= 0 && due <= t) {
      now = due;
      due = -1;
      onStep();
    }
    now = t;
  }
  qint64 now = 0;
  qint64 due = -1;
};

struct Replay {
  qint64 at;
  QString what;
};

QJsonObject touchEvent(int ms, int action, int x = 10, int y = 20) {
  return {{"type", "touch"}, {"ms", ms}, {"action", action}, {"x", x}, {"y", y}, {"width", 100}, {"height", 200}};
}

QJsonObject settings(const char* mode, int repeats, double speed, int durationSeconds = 60, bool jitter = false) {
  return {{"mode", mode}, {"repeats", repeats}, {"durationSeconds", durationSeconds}, {"intervalSeconds", 0},
          {"speed", speed}, {"jitter", jitter}};
}

}  // namespace

class OperationScriptTest : public QObject {
  Q_OBJECT

  ManualTiming* timing_ = nullptr;
  std::unique_ptr<OperationScript> script_;
  QList<Replay> replays_;

  void make() {
    auto timing = std::make_unique<ManualTiming>();
    // The script owns the timing after the move, so this pointer is good only as long as script_
    // lives and is taken anew on each make().
    timing_ = timing.get();
    script_ = std::make_unique<OperationScript>(std::move(timing));
    replays_.clear();
    // Width and height are left out of the log; the tests compare only action and position.
    connect(script_.get(), &OperationScript::replayTouch, this, [this](int a, int x, int y, int, int) {
      replays_.append({timing_->now, QStringLiteral("touch %1 %2 %3").arg(a).arg(x).arg(y)});
    });
    connect(script_.get(), &OperationScript::replayKey, this,
            [this](int key) { replays_.append({timing_->now, QStringLiteral("key %1").arg(key)}); });
  }

  QJsonObject recorded(std::initializer_list<QJsonObject> events, int durationMs) {
    QJsonArray list;
    for (const QJsonObject& e : events) list.append(e);
    return {{"version", 1}, {"durationMs", durationMs}, {"events", list}};
  }

 private slots:
  void init() { make(); }

  void threeRoundsAtDoubleSpeed() {
    const QJsonObject doc = recorded({touchEvent(0, 0), touchEvent(100, 1)}, 500);
    QJsonObject configured = doc;
    configured.insert("runSettings", settings("count", 3, 2));
    QVERIFY(script_->queueConfigured(configured));
    QCOMPARE(script_->state(), OperationScript::Waiting);
    QList<int> rounds;
    // Reports with round 0 are skipped, so the list holds only the numbers of running rounds.
    connect(script_.get(), &OperationScript::playbackProgressChanged, this,
            [&] { if (script_->currentRound() > 0) rounds.append(script_->currentRound()); });
    script_->connected();
    timing_->advanceTo(2000);
    QCOMPARE(script_->state(), OperationScript::Idle);
    QStringList got;
    for (const Replay& r : replays_) got << QStringLiteral("%1 %2").arg(r.at).arg(r.what);
    // At speed 2 the 500 ms recording takes 250 ms and its lift at 100 ms comes at 50. With no
    // interval the next round starts 1 ms after the last one ends: 0, then 251, then 502, with the
    // lifts at 50, 301 and 552.
    QCOMPARE(got, (QStringList{"0 touch 0 10 20", "50 touch 1 10 20", "251 touch 0 10 20", "301 touch 1 10 20",
                               "502 touch 0 10 20", "552 touch 1 10 20"}));
    QCOMPARE(rounds.mid(0, 3), (QList<int>{1, 2, 3}));
  }

  void speedRoundsEventTimes_data() {
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("ms");
    QTest::addColumn<qint64>("due");
    QTest::newRow("0.25: 3 ms -> 12 ms") << 0.25 << 3 << qint64(12);
    // An event is due at its time divided by the speed, in whole milliseconds: 5 / 1.5 = 3.33
    // gives 3.
    QTest::newRow("1.5: 5 ms -> 3 ms") << 1.5 << 5 << qint64(3);
    QTest::newRow("1.5: 3 ms -> 2 ms") << 1.5 << 3 << qint64(2);
  }
  void speedRoundsEventTimes() {
    QFETCH(double, speed);
    QFETCH(int, ms);
    QFETCH(qint64, due);
    QJsonObject doc = recorded({QJsonObject{{"type", "key"}, {"ms", ms}, {"code", 4}}}, 100);
    doc.insert("runSettings", settings("count", 1, speed));
    QVERIFY(script_->queueConfigured(doc));
    script_->connected();
    timing_->advanceTo(1000);
    QCOMPARE(replays_.size(), 1);
    QCOMPARE(replays_[0].at, due);
  }

  void pausingARecordingLiftsTheFinger() {
    script_->record();
    script_->touch(0, 5, 6, 100, 200);
    timing_->now = 40;
    script_->touch(2, 500, 7, 100, 200);  // clamped to the width
    timing_->now = 90;
    // snapshot() also pauses the recording. The finger is still down, so a lift at 90 ms is added
    // as the third event, which keeps the document valid.
    const QJsonObject doc = script_->snapshot();
    QCOMPARE(script_->state(), OperationScript::Paused);
    const QJsonArray events = doc.value("events").toArray();
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[1].toObject().value("x").toInt(), 100);
    QCOMPARE(events[2].toObject().value("action").toInt(), 1);
    QCOMPARE(events[2].toObject().value("ms").toInt(), 90);
    QCOMPARE(doc.value("durationMs").toInt(), 90);
    // Paused time is not recorded.
    timing_->now = 1000;
    script_->record();
    timing_->now = 1010;
    script_->navigationKey(3);
    script_->navigationKey(24);
    // The recording had reached 90 ms when it paused. It resumed at clock 1000 and the key came at
    // 1010, so the key is placed at 90 + 10 = 100.
    QCOMPARE(script_->snapshot().value("events").toArray().last().toObject().value("ms").toInt(), 100);
  }

  void anEmptySnapshotKeepsThePause() {
    script_->record();
    // With nothing recorded the document is empty, yet the call still pauses.
    QVERIFY(script_->snapshot().isEmpty());
    QCOMPARE(script_->state(), OperationScript::Paused);
  }

  void pauseAndResumeReleaseAndPressTheHeldFinger() {
    QJsonObject doc = recorded({touchEvent(0, 0), touchEvent(1000, 1)}, 1000);
    QVERIFY(script_->queue(doc, 1, 0));
    script_->connected();
    timing_->advanceTo(100);
    script_->pausePlayback();
    timing_->advanceTo(5000);
    script_->resumePlayback();
    timing_->advanceTo(6000);
    QStringList got;
    for (const Replay& r : replays_) got << QStringLiteral("%1 %2").arg(r.at).arg(r.what);
    // Pausing at 100 lifts the finger with 900 ms of the hold left. Resuming at 5000 presses it
    // again at the same point, and the recorded lift follows at 5000 + 900 = 5900.
    QCOMPARE(got, (QStringList{"0 touch 0 10 20", "100 touch 1 10 20", "5000 touch 0 10 20", "5900 touch 1 10 20"}));
  }

  void stopDuringAHoldLiftsAfterIdle() {
    QVERIFY(script_->queue(recorded({touchEvent(0, 0), touchEvent(1000, 1)}, 1000), 1, 0));
    script_->connected();
    timing_->advanceTo(10);
    // Starts as Playing so that the check below fails if no lift is ever sent.
    OperationScript::State stateAtLift = OperationScript::Playing;
    connect(script_.get(), &OperationScript::replayTouch, this,
            [&](int action) { if (action == 1) stateAtLift = script_->state(); });
    script_->stop();
    // The state must already be Idle when the lift goes out, so a listener that reacts to it sees
    // a stopped script.
    QCOMPARE(stateAtLift, OperationScript::Idle);
    QCOMPARE(replays_.last().what, QString("touch 1 10 20"));
  }

  void theDurationLimitCutsARoundShort() {
    QJsonObject doc = recorded({touchEvent(0, 0), touchEvent(60000, 1)}, 60000);
    // The limit is 5 seconds while the recorded lift is due at 60000 ms. Playback must end at 5000
    // and send the lift itself, or the finger would stay down.
    doc.insert("runSettings", settings("duration", 1, 1, 5));
    QVERIFY(script_->queueConfigured(doc));
    script_->connected();
    timing_->advanceTo(20000);
    QCOMPARE(script_->state(), OperationScript::Idle);
    QCOMPARE(replays_.size(), 2);
    QCOMPARE(replays_[1].at, qint64(5000));
    QCOMPARE(replays_[1].what, QString("touch 1 10 20"));
  }

  void jitterMovesStillTapsOnly() {
    // The shift may differ from run to run, so the test repeats with a new script each time.
    for (int i = 0; i < 20; ++i) {
      make();
      QJsonObject doc = recorded({touchEvent(0, 0, 50, 50), touchEvent(10, 1, 50, 50), touchEvent(20, 0, 50, 50),
                                  touchEvent(30, 2, 70, 80), touchEvent(40, 1, 70, 80)},
                                 50);
      doc.insert("runSettings", settings("count", 1, 1, 60, true));
      QVERIFY(script_->queueConfigured(doc));
      script_->connected();
      timing_->advanceTo(100);
      QCOMPARE(replays_.size(), 5);
      const QStringList down = replays_[0].what.split(' ');
      const QStringList up = replays_[1].what.split(' ');
      QVERIFY(qAbs(down[2].toInt() - 50) <= 3 && qAbs(down[3].toInt() - 50) <= 3);
      // Press and lift must move together: if the press lands at 52 48, the lift must too, or the
      // tap would turn into a small swipe.
      QCOMPARE(up.mid(2), down.mid(2));
      QCOMPARE(replays_[2].what, QString("touch 0 50 50"));  // a swipe keeps its points
      QCOMPARE(replays_[4].what, QString("touch 1 70 80"));
    }
  }

  void queueWhileBusyOrInvalidFails() {
    const QJsonObject doc = recorded({touchEvent(0, 0), touchEvent(5, 1)}, 10);
    QVERIFY(script_->queue(doc, 2, 0));
    script_->connected();
    QVERIFY(!script_->queue(doc, 1, 0));
    QCOMPARE(script_->state(), OperationScript::Playing);
    script_->stop();
    // stop() has made the script idle again, so this refusal comes from the finger left down and
    // not from being busy.
    QVERIFY(!script_->queue(recorded({touchEvent(0, 0)}, 10), 1, 0));
    QJsonObject badSettings = doc;
    badSettings.insert("runSettings", 5);
    QVERIFY(!script_->queueConfigured(badSettings));
  }

  void waitingTimesOutAfterAMinute() {
    QSignalSpy timedOut(script_.get(), &OperationScript::connectionTimedOut);
    QVERIFY(script_->queue(recorded({touchEvent(0, 0), touchEvent(5, 1)}, 10), 1, 0));
    // connected() is never called, so the script stays Waiting. One millisecond short of the
    // minute nothing may happen yet.
    timing_->advanceTo(59999);
    QCOMPARE(timedOut.count(), 0);
    timing_->advanceTo(60000);
    QCOMPARE(timedOut.count(), 1);
    QCOMPARE(script_->state(), OperationScript::Idle);
  }
};

QTEST_MAIN(OperationScriptTest)
#include "OperationScriptTest.moc"
