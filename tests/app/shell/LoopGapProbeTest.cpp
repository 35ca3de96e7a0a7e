/*
 * Blocks the event loop on purpose and checks that LoopGapProbe reports the stall, its length and
 * the processor time the thread spent in it. A timer set after begin() does the blocking, while
 * the test keeps the loop turning with a timed wait until the probe has seen the gap. Time limits
 * are one-sided where a busy machine can lengthen a gap.
 */
#include <QCoreApplication>
#include <QThread>
#include <QTest>
#include <QTimer>

#include "LoopGapProbe.h"

#include <ctime>

namespace {

// In nanoseconds: whole milliseconds would let a block end up to 1 ms short of its length.
qint64 threadCpuNs() {
  // Counts the time this thread has run, not the time that passed. The seconds are widened before
  // multiplying: 2 s and 5 ns give 2000000005.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

// The probe beside a loop that a piece of work blocks for a while.
class LoopGapProbeTest : public QObject {
  Q_OBJECT

  static constexpr int kThresholdMs = 50;
  // 150 ms, far enough over the 50 ms threshold that the block counts as a gap.
  static constexpr int kBlockMs = 3 * kThresholdMs;

 private slots:
  void aBlockedLoopReadsAsOneLongGap_data() {
    QTest::addColumn<bool>("endRightAfter");
    QTest::newRow("the loop turns again") << false;
    // No further tick follows the block in this row, so end() itself has to count the gap still
    // open.
    QTest::newRow("the probe ends in the same turn") << true;
  }

  void aBlockedLoopReadsAsOneLongGap() {
    QFETCH(bool, endRightAfter);
    LoopGapProbe probe;
    probe.begin(kThresholdMs);
    bool blocked = false;
    // Waits two ticks, so the probe is already running regularly when the block begins.
    QTimer::singleShot(2 * LoopGapProbe::kTickMs, this, [&] {
      QThread::msleep(kBlockMs);
      blocked = true;
      if (endRightAfter) probe.end();
    });
    // blocked is asked first, because a stall of the machine could reach the length before the
    // timer has fired.
    QTRY_VERIFY_WITH_TIMEOUT(blocked && probe.longestMs() >= kBlockMs, 10000);
    probe.end();
    // At least one, since a loaded machine may add gaps of its own.
    QVERIFY2(probe.gapsOverThreshold() >= 1,
             qPrintable(QStringLiteral("a %1 ms block left %2 gaps over %3 ms, the longest %4 ms")
                            .arg(kBlockMs)
                            .arg(probe.gapsOverThreshold())
                            .arg(kThresholdMs)
                            .arg(probe.longestMs())));
  }

  // A loop kept busy spends the gap's processor time itself; one that sleeps does not.
  void theProcessorTimeOfAGapIsTheThreadsOwn_data() {
    QTest::addColumn<bool>("busy");
    QTest::newRow("the loop computes") << true;
    QTest::newRow("the loop sleeps") << false;
  }

  void theProcessorTimeOfAGapIsTheThreadsOwn() {
    QFETCH(bool, busy);
    LoopGapProbe probe;
    probe.begin(kThresholdMs, 1);
    bool blocked = false;
    QTimer::singleShot(2 * LoopGapProbe::kTickMs, this, [&] {
      if (busy) {
        // Until the thread itself has computed that long, however busy the machine.
        const qint64 start = threadCpuNs();
        // volatile makes each addition a real store that the compiler may not drop.
        volatile quint64 sink = 0;
        while (threadCpuNs() - start < qint64(kBlockMs) * 1000000) sink = sink + 1;
      } else {
        QThread::msleep(kBlockMs);
      }
      blocked = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(blocked && probe.longestMs() >= kBlockMs, 10000);
    probe.end();
    // Computing must show at least 149 of the 150 ms, with 1 ms of tolerance, and no more than the
    // gap itself, as one thread cannot use more processor time than passes. Sleeping must stay
    // below 25 ms.
    const bool expected = busy ? probe.longestCpuMs() >= kBlockMs - 1 && probe.longestCpuMs() <= probe.longestMs()
                               : probe.longestCpuMs() < kThresholdMs / 2;
    QVERIFY2(expected, qPrintable(QStringLiteral("a loop that %1 for %2 ms: longest gap %3 ms, its processor time %4 ms")
                                      .arg(busy ? QStringLiteral("computes") : QStringLiteral("sleeps"))
                                      .arg(kBlockMs)
                                      .arg(probe.longestMs())
                                      .arg(probe.longestCpuMs())));
  }

  void beginForgetsTheLastMeasure() {
    LoopGapProbe probe;
    probe.begin(kThresholdMs);
    QTimer::singleShot(0, this, [] { QThread::msleep(kBlockMs); });
    QTRY_VERIFY_WITH_TIMEOUT(probe.longestMs() >= kBlockMs, 10000);
    // Begins again without end(), so begin() alone must clear the old values. No events run before
    // the checks, so no new gap can get in and exact zero is right.
    probe.begin(kThresholdMs);
    QCOMPARE(probe.longestMs(), 0.0);
    QCOMPARE(probe.gapsOverThreshold(), 0);
  }
};

QTEST_GUILESS_MAIN(LoopGapProbeTest)
#include "LoopGapProbeTest.moc"
