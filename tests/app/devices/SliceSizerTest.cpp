#include <QTest>

#include "SliceSizer.h"

// Slices sized to 6 ms of the interface thread from what the ones before cost per row.
class SliceSizerTest : public QObject {
  Q_OBJECT

  static constexpr double kBudgetMs = 6.0;
  static constexpr qint64 kUs = 1000;

 private slots:
  void aDearSliceCutsTheNextOneAtOnce() {
    SliceSizer sizer(250, kBudgetMs);
    sizer.measured(1000, 3000 * kUs);
    QCOMPARE(sizer.rows(), 2000);
    sizer.measured(2000, 24000 * kUs);
    QCOMPARE(sizer.rows(), 500);
  }

  void aCheapSliceAfterADearOneGrowsTheNextOnlyALittle() {
    SliceSizer sizer(250, kBudgetMs);
    sizer.measured(100, 12000 * kUs);
    QCOMPARE(sizer.rows(), 50);
    // 10 µs a row would ask for 600 rows: a busy machine may have stretched the dear slice,
    // or these rows were the cheap kind, and the next ones may not be.
    sizer.measured(50, 500 * kUs);
    QVERIFY2(sizer.rows() > 50 && sizer.rows() < 100, qPrintable(QString("%1 rows next").arg(sizer.rows())));
  }

  void aSteadyCostSettlesAtTheBudget() {
    SliceSizer sizer(250, kBudgetMs);
    sizer.measured(100, 12000 * kUs);
    for (int i = 0; i < 30; ++i) sizer.measured(sizer.rows(), sizer.rows() * 5 * kUs);
    QVERIFY2(qAbs(sizer.rows() - 1200) <= 12, qPrintable(QString("%1 rows at 5 µs a row").arg(sizer.rows())));
  }

  void theSizeStaysWithinItsBounds_data() {
    QTest::addColumn<qint64>("nsPerRow");
    QTest::addColumn<int>("rows");
    QTest::newRow("rows that cost nothing") << qint64(1) << SliceSizer::kMaxRows;
    QTest::newRow("rows dearer than the budget") << 10000 * kUs << SliceSizer::kMinRows;
  }

  void theSizeStaysWithinItsBounds() {
    QFETCH(qint64, nsPerRow);
    QFETCH(int, rows);
    SliceSizer sizer(250, kBudgetMs);
    sizer.measured(10, 10 * nsPerRow);
    QCOMPARE(sizer.rows(), rows);
  }

  void withoutABudgetTheFirstSizeStays() {
    SliceSizer sizer(7, 0);
    sizer.measured(7, 100000 * kUs);
    QCOMPARE(sizer.rows(), 7);
  }
};

QTEST_GUILESS_MAIN(SliceSizerTest)
#include "SliceSizerTest.moc"
