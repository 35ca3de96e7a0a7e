/*
 * Checks that HeapTrimmer folds a burst of releases into one delayed trim, and that the trimmer
 * can be destroyed while its pool task may still be running.
 */
#include <QTest>
#include <QThreadPool>

#include "HeapTrimmer.h"

class HeapTrimmerTest : public QObject {
  Q_OBJECT

 private slots:
  void releasesWithinTheDelayMakeOneTrim() {
    HeapTrimmer trimmer(30);
    QVERIFY(!trimmer.pending());
    for (int i = 0; i < 5; ++i) trimmer.noteRelease();
    QVERIFY(trimmer.pending());
    QTRY_COMPARE(trimmer.trims(), 1);
    QVERIFY(!trimmer.pending());
    // A later release trims again.
    trimmer.noteRelease();
    QTRY_COMPARE(trimmer.trims(), 2);
  }

  void aTrimStillRunningOutlivesItsTrimmer() {
    auto trimmer = std::make_unique<HeapTrimmer>(0);
    trimmer->noteRelease();
    QTRY_VERIFY(!trimmer->pending());
    trimmer.reset();  // the pool's task holds its own counter
    // Waiting here makes a late touch of the destroyed trimmer show up in this test.
    QThreadPool::globalInstance()->waitForDone();
  }
};

QTEST_GUILESS_MAIN(HeapTrimmerTest)
#include "HeapTrimmerTest.moc"
