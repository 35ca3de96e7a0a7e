#include <QCoreApplication>
#include <QThread>
#include <QTest>
#include <QTimer>

#include "LoopGapProbe.h"

// The probe beside a loop that a piece of work blocks for a while.
class LoopGapProbeTest : public QObject {
  Q_OBJECT

  static constexpr int kThresholdMs = 50;
  static constexpr int kBlockMs = 3 * kThresholdMs;

 private slots:
  void aBlockedLoopReadsAsOneLongGap_data() {
    QTest::addColumn<bool>("endRightAfter");
    QTest::newRow("the loop turns again") << false;
    QTest::newRow("the probe ends in the same turn") << true;
  }

  void aBlockedLoopReadsAsOneLongGap() {
    QFETCH(bool, endRightAfter);
    LoopGapProbe probe;
    probe.begin(kThresholdMs);
    bool blocked = false;
    QTimer::singleShot(2 * LoopGapProbe::kTickMs, this, [&] {
      QThread::msleep(kBlockMs);
      blocked = true;
      if (endRightAfter) probe.end();
    });
    QTRY_VERIFY_WITH_TIMEOUT(blocked && probe.longestMs() >= kBlockMs, 10000);
    probe.end();
    QVERIFY2(probe.gapsOverThreshold() >= 1,
             qPrintable(QStringLiteral("a %1 ms block left %2 gaps over %3 ms, the longest %4 ms")
                            .arg(kBlockMs)
                            .arg(probe.gapsOverThreshold())
                            .arg(kThresholdMs)
                            .arg(probe.longestMs())));
  }

  void beginForgetsTheLastMeasure() {
    LoopGapProbe probe;
    probe.begin(kThresholdMs);
    QTimer::singleShot(0, this, [] { QThread::msleep(kBlockMs); });
    QTRY_VERIFY_WITH_TIMEOUT(probe.longestMs() >= kBlockMs, 10000);
    probe.begin(kThresholdMs);
    QCOMPARE(probe.longestMs(), 0.0);
    QCOMPARE(probe.gapsOverThreshold(), 0);
  }
};

QTEST_GUILESS_MAIN(LoopGapProbeTest)
#include "LoopGapProbeTest.moc"
