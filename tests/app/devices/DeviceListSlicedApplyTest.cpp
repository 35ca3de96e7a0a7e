// The whole list put in over several event-loop turns: what the models hold at the end,
// a refresh that arrives while slices go in, models cleared on the way, ticks that survive.
#include "AuthTreeModel.h"
#include "DeviceListModel.h"
#include "DeviceListSnapshot.h"
#include "DeviceReplyFactory.h"
#include "ModelSignalRecorder.h"
#include "SelectedListModel.h"
#include "SlicedApply.h"
#include "TreeModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <thread>

namespace {

using F = DeviceReplyFactory;

// One full set of models with the snapshot object that fills them. The order of the members
// matters: snapshots takes the addresses of the three models and finished listens to snapshots, so
// each is built after what it uses and destroyed before it.
struct Models {
  DeviceListModel list;
  TreeModel tree;
  AuthTreeModel auth;
  DeviceListSnapshot snapshots{&list, &tree, &auth};
  // Listens from construction on, so an applyFinished that comes before anyone waits for it is
  // still on record.
  QSignalSpy finished{&snapshots, &DeviceListSnapshot::applyFinished};

  explicit Models(int sliceRows = 7) {
    // Fixed small slices, so that even a short list takes many turns.
    snapshots.setSliceRows(sliceRows);
    snapshots.setSliceBudgetMs(0);
  }

  // Returns the ticket, or 0 when nothing was prepared within ten seconds or the last prepared
  // ticket is a different one. Waiting turns the event loop, so slices of an earlier apply can go
  // in meanwhile; use prepareHoldingSlices where they must not.
  quint64 prepareAndWait(const QString &reply) {
    QSignalSpy spy(&snapshots, &DeviceListSnapshot::prepared);
    const quint64 ticket = snapshots.prepare(reply);
    if (!spy.wait(10000))
      return 0;
    return spy.constLast().at(0).toULongLong() == ticket ? ticket : 0;
  }

  // The same without turning the event loop, so no slice goes in meanwhile: only posted
  // events (the worker's completion) are delivered, never the slices' timer.
  quint64 prepareHoldingSlices(const QString &reply) {
    // The spy has to exist before prepare is called, or a completion could be missed. The short
    // sleep leaves the worker time to finish between deliveries, and the deadline turns a lost
    // completion into a 0 instead of a hang.
    QSignalSpy spy(&snapshots, &DeviceListSnapshot::prepared);
    const quint64 ticket = snapshots.prepare(reply);
    QDeadlineTimer deadline(30000);
    while (spy.isEmpty() && !deadline.hasExpired()) {
      QCoreApplication::sendPostedEvents();
      QThread::msleep(1);
    }
    return !spy.isEmpty() && spy.constLast().at(0).toULongLong() == ticket ? ticket : 0;
  }

  // The map of the applyFinished for `ticket`, once it came.
  QVariantMap waitFinished(quint64 ticket) {
    // Each round scans all recorded ends from the start, so one that came earlier is found at once
    // and one for another ticket is passed over. The wait turns the event loop, which lets the
    // slices advance, and returns early on a signal. With 2000 rounds of at most 50 ms, it gives
    // up after about 100 seconds.
    for (int i = 0; i < 2000; ++i) {
      for (const QList<QVariant> &args : std::as_const(finished)) {
        if (args.at(0).toULongLong() == ticket)
          return args.at(1).toMap();
      }
      finished.wait(50);
    }
    // A separate key, because a missing "applied" reads as false and would look the same as an
    // apply that was stopped.
    return {{"timedOut", true}};
  }
};

QStringList listCodes(const DeviceListModel &list) {
  QStringList codes;
  for (int row = 0; row < list.rowCount(); ++row)
    codes.append(list.index(row, 0).data(DeviceRole::PadCode).toString());
  return codes;
}

// Each group as "id:code,code,...", in tree order.
QStringList treeShape(const TreeModel &tree) {
  // Two levels are read, groups and the phones below them, so a group 12 with phones C and D gives
  // "12:C,D" and a group without phones gives "12:".
  QStringList shape;
  for (int row = 0; row < tree.rowCount(); ++row) {
    const QModelIndex group = tree.index(row, 0);
    QStringList codes;
    for (int child = 0; child < tree.rowCount(group); ++child)
      codes.append(tree.index(child, 0, group).data(DeviceRole::PadCode).toString());
    shape.append(group.data(DeviceRole::GroupId).toString() + ":" + codes.join(','));
  }
  return shape;
}

// Any line other than a changed one counts, be it an insertion, a removal or a reset. An empty log
// gives false too, so callers also check that the new data arrived.
bool anyStructural(const QStringList &lines) {
  for (const QString &line : lines) {
    if (!line.startsWith("changed"))
      return true;
  }
  return false;
}

// Stands for a Qt Quick window: its render thread says each frame is synchronized.
class FakeFrames : public QObject {
  Q_OBJECT

public:
  // From another thread, as the render thread does.
  void synchronizeFrame() {
    // The signal is emitted on the new thread, so a receiver in the test's thread with an
    // automatic connection gets it as a posted event and runs only when events are delivered. The
    // join ensures that the event is posted before this returns; a blocking queued connection
    // would deadlock here.
    std::thread renderThread([this] { emit afterSynchronizing(); });
    renderThread.join();
  }

signals:
  // Has the name and the empty argument list of the QQuickWindow signal it stands for; keep both
  // when changing this class.
  void afterSynchronizing();
};

}  // namespace

// Each test works on its own Models, so tickets, timers and rows are not shared between tests.
class DeviceListSlicedApplyTest : public QObject {
  Q_OBJECT

private slots:
  void slicedFirstLoadHoldsWhatAWholeApplyHolds();
  void refreshMidSlicesWaitsAndGoesInByRows();
  void newerListSupersedesTheWaitingOne();
  void wholeApplyMidSlicesFinishesThemFirst();
  void modelsClearedMidSlicesStopTheSlices();
  void invalidateStopsTheSlices();
  void aHandlerThatTurnsTheEventLoopAndStopsTheSlicesMidStep_data();
  void aHandlerThatTurnsTheEventLoopAndStopsTheSlicesMidStep();
  void ticksSurviveASlicedRebuild();
  void slicesGoInRightAfterEachFrameOfAFollowedWindow();
  void eachPartStartsWithAScreenfulOfSmallSlices();
};

// The same reply goes into two sets of models, at once and in slices, and the end states are
// compared. The call without a second argument is the whole apply; passing true asks for slices.
void DeviceListSlicedApplyTest::slicedFirstLoadHoldsWhatAWholeApplyHolds() {
  const QString reply = F::generated(300, 20);
  Models whole;
  const QVariantMap expected = whole.snapshots.apply(whole.prepareAndWait(reply));
  QVERIFY(expected.value("applied").toBool());

  Models sliced;
  ModelSignalRecorder listLog(&sliced.list);
  ModelSignalRecorder treeLog(&sliced.tree);
  QSignalSpy populated(&sliced.list, &DeviceListModel::devicesPopulated);
  const quint64 ticket = sliced.prepareAndWait(reply);
  const QVariantMap started = sliced.snapshots.apply(ticket, true);
  QVERIFY2(started.value("pending").toBool() && !started.value("applied").toBool(),
           "an apply in slices answers pending and leaves the rest to applyFinished");
  // The sliced apply has put nothing in by the time it returns. The rows arrive only when the
  // event loop turns, which waitFinished does below.
  QCOMPARE(sliced.list.rowCount(), 0);
  QVERIFY(sliced.snapshots.applying());

  const QVariantMap result = sliced.waitFinished(ticket);
  QVERIFY2(result.value("applied").toBool(), qPrintable(QString("the slices ended with %1").arg(QVariant(result).toString())));
  QVERIFY(!sliced.snapshots.applying());
  QVERIFY2(result.value("slices").toInt() > 10, qPrintable(QString("%1 slices").arg(result.value("slices").toInt())));
  for (const QString key : {"count", "runningCount", "initializingCount", "groups", "choices"})
    QVERIFY2(result.value(key) == expected.value(key), qPrintable(QString("%1 differs from the whole apply's").arg(key)));
  QCOMPARE(listCodes(sliced.list), listCodes(whole.list));
  QCOMPARE(treeShape(sliced.tree), treeShape(whole.tree));
  QCOMPARE(treeShape(sliced.auth), treeShape(whole.auth));
  QVERIFY2(!listLog.lines().contains("reset") && !treeLog.lines().contains("reset"),
           "empty models fill by insertions, never a reset");
  int announced = 0;
  // Each devicesPopulated names only the phones of its own slice, so the lists are added up; a
  // phone announced twice or left out would miss the 300.
  for (const QList<QVariant> &args : std::as_const(populated))
    announced += args.at(1).toStringList().size();
  QCOMPARE(announced, 300);
  QCOMPARE(sliced.snapshots.runningPods(), whole.snapshots.runningPods());
}

void DeviceListSlicedApplyTest::refreshMidSlicesWaitsAndGoesInByRows() {
  Models m;
  const quint64 first = m.prepareAndWait(F::generated(300, 20, 0));
  QVERIFY(m.snapshots.apply(first, true).value("pending").toBool());
  // Turns the event loop just until the first rows appear, in whichever model they come, so that
  // the first list is certainly under way but not complete.
  QTRY_VERIFY(m.list.rowCount() > 0 || m.tree.rowCount() > 0);
  QVERIFY2(m.snapshots.applying(), "the refresh is prepared while slices still go in");

  // One phone renamed, worked out against the list going in.
  const quint64 second = m.prepareHoldingSlices(F::generated(300, 20, 1));
  QVERIFY(m.snapshots.applying());
  QVERIFY2(m.snapshots.apply(second, true).value("pending").toBool(), "a list applied during slices waits");
  ModelSignalRecorder listLog(&m.list);
  ModelSignalRecorder treeLog(&m.tree);
  QSignalSpy order(&m.snapshots, &DeviceListSnapshot::applyFinished);
  // The first one's end is recorded by the spy in Models; only what follows it counts here.
  QVERIFY(m.waitFinished(first).value("applied").toBool());
  // Drops the insertions left over from the first list, so that the check below judges the second
  // list by itself.
  listLog.take();
  treeLog.take();
  const QVariantMap result = m.waitFinished(second);
  QVERIFY(result.value("applied").toBool());
  QCOMPARE(order.size(), 2);
  // Two ends were recorded with the first ticket in front, so the waiting list went in after the
  // slices and not between them.
  QCOMPARE(order.at(0).at(0).toULongLong(), first);
  QVERIFY2(!anyStructural(listLog.lines() + treeLog.lines()),
           qPrintable("the refresh after the slices went in by row changes, but the models saw: " +
                      (listLog.lines() + treeLog.lines()).join("; ")));
  QCOMPARE(m.list.rowCount(), 300);
  QCOMPARE(m.list.get("AC000000", "padName").toString(), QString("Phone 0 rev 1"));

  // And the next one-phone refresh is row-level and at once.
  listLog.take();
  treeLog.take();
  const QVariantMap third = m.snapshots.apply(m.prepareAndWait(F::generated(300, 20, 2)), true);
  QVERIFY2(third.value("applied").toBool() && !third.value("pending").toBool(),
           "a refresh of the same phones goes in at once");
  // One renamed phone among 300 has to show as a single line in the flat list. This also rules out
  // an empty log, which anyStructural would let pass.
  QCOMPARE(listLog.lines().size(), 1);
  QVERIFY(!anyStructural(listLog.lines() + treeLog.lines()));
}

// Three lists meet: the first is going in, the second waits its turn, and the third is only
// prepared. Preparing the third is enough to displace the second, although the third has not been
// applied yet.
void DeviceListSlicedApplyTest::newerListSupersedesTheWaitingOne() {
  Models m;
  const quint64 first = m.prepareAndWait(F::generated(300, 20, 0));
  QVERIFY(m.snapshots.apply(first, true).value("pending").toBool());
  const quint64 waiting = m.prepareHoldingSlices(F::generated(300, 20, 1));
  QVERIFY(m.snapshots.applying());
  QVERIFY(m.snapshots.apply(waiting, true).value("pending").toBool());
  const quint64 newest = m.prepareHoldingSlices(F::generated(300, 20, 2));
  QVERIFY(m.snapshots.applying());
  QVERIFY(m.waitFinished(first).value("applied").toBool());
  QTRY_VERIFY(!m.snapshots.applying());
  // A displaced list ends without any applyFinished, so code that waits for that ticket would
  // never hear of it.
  for (const QList<QVariant> &args : std::as_const(m.finished))
    QVERIFY2(args.at(0).toULongLong() != waiting, "the list superseded while it waited never went in");
  // The old ticket stays refused even when nothing is going in any more, while the newest one can
  // still be applied.
  QVERIFY(m.snapshots.apply(waiting, true).value("applied").toBool() == false);
  QVERIFY(m.snapshots.apply(newest, true).value("applied").toBool());
  QCOMPARE(m.list.get("AC000000", "padName").toString(), QString("Phone 0 rev 2"));
}

void DeviceListSlicedApplyTest::wholeApplyMidSlicesFinishesThemFirst() {
  Models m;
  const quint64 first = m.prepareAndWait(F::generated(300, 20, 0));
  QVERIFY(m.snapshots.apply(first, true).value("pending").toBool());
  // Still in its first, smallest slices.
  QTRY_VERIFY(m.tree.rowCount() > 0);
  QVERIFY(m.snapshots.applying());
  const quint64 second = m.prepareHoldingSlices(F::generated(300, 20, 1));
  QVERIFY(m.snapshots.applying());
  // Without the second argument the call may not leave work for later: it completes the slices
  // under way, then puts in its own list, and applying is already false when it returns.
  const QVariantMap result = m.snapshots.apply(second);
  QVERIFY(result.value("applied").toBool());
  QVERIFY(!m.snapshots.applying());
  QVERIFY2(m.waitFinished(first).value("applied").toBool(), "the slices under way ended before the whole apply");
  QCOMPARE(m.list.rowCount(), 300);
  QCOMPARE(m.tree.rowCount(), 20);
  // Counts the phones below all groups. Finishing the first list and then applying the second must
  // neither double the phones nor lose any, hence 300 again under 20 groups.
  int treeRows = 0;
  for (int row = 0; row < m.tree.rowCount(); ++row)
    treeRows += m.tree.rowCount(m.tree.index(row, 0));
  QCOMPARE(treeRows, 300);
  QCOMPARE(m.list.get("AC000000", "padName").toString(), QString("Phone 0 rev 1"));
}

// Emptying the models from outside, without telling the snapshots, must end the slices as well. In
// contrast to invalidate, this case does report an applyFinished, with applied false.
void DeviceListSlicedApplyTest::modelsClearedMidSlicesStopTheSlices() {
  Models m;
  const quint64 first = m.prepareAndWait(F::generated(300, 20, 0));
  QVERIFY(m.snapshots.apply(first, true).value("pending").toBool());
  QTRY_VERIFY(m.tree.rowCount() > 0);
  QVERIFY(m.snapshots.applying());
  // What a team change does.
  m.list.clearAllData();
  m.tree.clearAllData();
  m.auth.clearAllData();
  const QVariantMap stopped = m.waitFinished(first);
  QVERIFY2(!stopped.value("applied").toBool() && !stopped.contains("timedOut"),
           "slices into cleared models end as not applied");
  QVERIFY(!m.snapshots.applying());
  QVERIFY2(m.list.rowCount() < 300, qPrintable(QString("%1 rows went on into the cleared list").arg(m.list.rowCount())));

  // The next list goes in whole.
  const quint64 next = m.prepareAndWait(F::generated(300, 20, 1));
  // The two lists differ only in one phone's name, yet this apply is pending: it has to fill
  // emptied models again rather than change a single row.
  QVERIFY(m.snapshots.apply(next, true).value("pending").toBool());
  QVERIFY(m.waitFinished(next).value("applied").toBool());
  QCOMPARE(m.list.rowCount(), 300);
  QCOMPARE(m.tree.rowCount(), 20);
}

void DeviceListSlicedApplyTest::invalidateStopsTheSlices() {
  Models m;
  const quint64 first = m.prepareAndWait(F::generated(300, 20, 0));
  QVERIFY(m.snapshots.apply(first, true).value("pending").toBool());
  QTRY_VERIFY(m.tree.rowCount() > 0);
  m.snapshots.invalidate();
  QVERIFY(!m.snapshots.applying());
  // The partial rows stay in the models after invalidate, which stops the slices but does not
  // clear anything. The sum covers the flat rows and the groups and serves as the mark against
  // which later growth is measured.
  const int rows = m.list.rowCount() + m.tree.rowCount();
  // A later list still goes in, and nothing more of the stopped one did meanwhile.
  Models other;
  // The second set of models acts as a clock: bringing its own sliced apply to an end turns the
  // event loop many times, long enough for a leftover timer of the first set to fire and show
  // itself.
  const quint64 probe = other.prepareAndWait(F::generated(30, 3, 0));
  QVERIFY(other.snapshots.apply(probe, true).value("pending").toBool());
  QVERIFY(other.waitFinished(probe).value("applied").toBool());
  QCOMPARE(m.list.rowCount() + m.tree.rowCount(), rows);
  QVERIFY2(m.finished.isEmpty(), "an invalidated apply ends without applyFinished");
}

// A handler of a slice's signals may wait in a nested event loop (the credential store
// does) in which the slices' timer fires, and may stop the slices or apply another list.
void DeviceListSlicedApplyTest::aHandlerThatTurnsTheEventLoopAndStopsTheSlicesMidStep_data() {
  QTest::addColumn<QString>("inTheHandler");
  QTest::newRow("nested loop only") << "wait";
  QTest::newRow("nested loop, then invalidate") << "invalidate";
  QTest::newRow("nested loop, then a whole apply of a newer list") << "apply";
}

// The handler runs while a slice is still on the call stack, and its nested loop lets the slices'
// timer fire there. The slices must neither run into each other nor carry on with state that
// invalidate or a newer apply has replaced. Each variant checks its own end: 300 rows, slices
// stopped, or 40 rows from the newer list.
void DeviceListSlicedApplyTest::aHandlerThatTurnsTheEventLoopAndStopsTheSlicesMidStep() {
  QFETCH(QString, inTheHandler);
  Models m;
  const QString newerReply = F::generated(40, 4, 1);
  const quint64 first = m.prepareAndWait(F::generated(300, 20, 0));
  QVERIFY(m.snapshots.apply(first, true).value("pending").toBool());
  int handled = 0;
  quint64 newer = 0;
  QVariantMap newerResult;
  QObject::connect(&m.list, &DeviceListModel::devicesPopulated, &m.snapshots, [&] {
    // Only the first announcement is acted on. Later slices and the newer list emit the same
    // signal, and without this guard each would open another nested loop.
    if (handled++ > 0)
      return;
    QEventLoop nested;
    QTimer::singleShot(60, &nested, &QEventLoop::quit);  // longer than the slices' own timer
    nested.exec();
    if (inTheHandler == "invalidate")
      m.snapshots.invalidate();
    if (inTheHandler == "apply") {
      newer = m.prepareHoldingSlices(newerReply);
      // This is a whole apply, yet it answers pending: the step that called the handler has not
      // returned, so the list must wait until it has.
      newerResult = m.snapshots.apply(newer);
    }
  });
  if (inTheHandler == "wait") {
    QCOMPARE(m.waitFinished(first).value("applied").toBool(), true);
    QCOMPARE(m.list.rowCount(), 300);
  } else if (inTheHandler == "invalidate") {
    QTRY_VERIFY(handled > 0);
    QTRY_VERIFY(!m.snapshots.applying());
  } else {
    QTRY_VERIFY(newer != 0);
    QVERIFY2(newerResult.value("pending").toBool(), "a whole apply from inside a step waits for the step");
    QVERIFY(m.waitFinished(newer).value("applied").toBool());
    QCOMPARE(m.list.rowCount(), 40);
  }
  // Without this, the variant that only waits could pass although the handler never ran.
  QVERIFY2(handled > 0, "the list announced no slice");
}

void DeviceListSlicedApplyTest::ticksSurviveASlicedRebuild() {
  Models m;
  SelectedListModel selection;
  selection.setSourceModel(&m.tree);
  // With true, D is left out of Lab altogether rather than put into another group. The numbers
  // given to pad are the ids used below: 2 is B, 3 is C and 4 is D.
  const auto groups = [](bool moved) {
    return F::reply({F::group(11, "Office", {F::pad("A", 1), F::pad("B", 2)}),
                     F::group(12, "Lab", moved ? QJsonArray{F::pad("C", 3)} : QJsonArray{F::pad("C", 3), F::pad("D", 4)})});
  };
  const quint64 first = m.prepareAndWait(groups(false));
  QVERIFY(m.snapshots.apply(first, true).value("pending").toBool());
  QVERIFY(m.waitFinished(first).value("applied").toBool());
  m.tree.checkDevice(2, true);
  m.tree.checkDevice(4, true);
  m.tree.selectDevice(3, true);
  // The selection shows checked and selected phones together: B and D by their ticks, C by its
  // selection. Once D is gone, two remain.
  QCOMPARE(selection.rowCount(), 3);

  // D gone: the tree's shape changed, so it is rebuilt in slices.
  const quint64 second = m.prepareAndWait(groups(true));
  QVERIFY(m.snapshots.apply(second, true).value("pending").toBool());
  QVERIFY(m.waitFinished(second).value("applied").toBool());
  QCOMPARE(treeShape(m.tree), QStringList({"11:A,B", "12:C"}));
  QVERIFY(m.tree.isDeviceChecked(2));
  QVERIFY(m.tree.isDeviceSelected(3));
  QVERIFY2(!m.tree.isDeviceChecked(4), "the tick of a phone no longer listed is dropped");
  QCOMPARE(selection.rowCount(), 2);
  // A group reads as selected according to its phones: in Office B is ticked but nothing is
  // selected, while in Lab the one remaining phone, C, is.
  QVERIFY(m.tree.index(0, 0).data(DeviceRole::Selected).toBool() == false);
  QVERIFY(m.tree.index(1, 0).data(DeviceRole::Selected).toBool());
}

void DeviceListSlicedApplyTest::slicesGoInRightAfterEachFrameOfAFollowedWindow() {
  const QString reply = F::generated(60, 4);
  Models models(10);
  FakeFrames window;
  models.snapshots.followFrames(&window);
  const quint64 ticket = models.prepareHoldingSlices(reply);
  QVERIFY(models.snapshots.apply(ticket, true).value("pending").toBool());

  // Only posted events are delivered, never a timer: every step comes from a frame.
  int frames = 0;
  // Adds up the flat rows, the groups and the phones below them in both trees, so a slice into any
  // of the three models raises the number. The casts give the braced list one common pointer type.
  const auto rowsIn = [&models] {
    qsizetype rows = models.list.rowCount();
    for (const TreeModel *tree : {static_cast<const TreeModel *>(&models.tree), static_cast<const TreeModel *>(&models.auth)}) {
      rows += tree->rowCount();
      for (int row = 0; row < tree->rowCount(); ++row)
        rows += tree->rowCount(tree->index(row, 0));
    }
    return rows;
  };
  qsizetype before = rowsIn();
  bool eachFrameMovedOn = true;
  while (models.finished.isEmpty() && frames < 200) {
    window.synchronizeFrame();
    // Delivers what the frame posted from its thread. Timers do not fire here, so a step that
    // relied on one would leave the row count unchanged.
    QCoreApplication::sendPostedEvents();
    ++frames;
    const qsizetype now = rowsIn();
    // The frame that ends the apply is exempt, as it need not bring in any row. Every earlier
    // frame has to.
    if (models.finished.isEmpty() && now == before)
      eachFrameMovedOn = false;
    before = now;
  }
  QVERIFY2(!models.finished.isEmpty(), qPrintable(QString("the slices had not ended after %1 frames").arg(frames)));
  const QVariantMap result = models.finished.constFirst().at(1).toMap();
  QVERIFY(result.value("applied").toBool());
  // As many slices as frames means exactly one step per frame, not several packed into one.
  QCOMPARE(result.value("slices").toInt(), frames);
  QVERIFY2(eachFrameMovedOn, "a frame passed without a slice");
  QCOMPARE(models.list.rowCount(), 60);

  // A window that shows no new frame holds the slices back only briefly.
  Models quiet(10);
  FakeFrames still;
  quiet.snapshots.followFrames(&still);
  const quint64 second = quiet.prepareAndWait(reply);
  // This window never emits a frame, so the end can come only from the slices' own fallback while
  // waitFinished turns the event loop.
  quiet.snapshots.apply(second, true);
  QVERIFY2(quiet.waitFinished(second).value("applied").toBool(), "without frames the slices still end");
  QCOMPARE(quiet.list.rowCount(), 60);
}


// The views build a delegate for each row coming into sight in the frame after a slice: the
// first rows of the group tree and of the flat list come a few a slice, then the slices double.
void DeviceListSlicedApplyTest::eachPartStartsWithAScreenfulOfSmallSlices() {
  // The row limit is far above the list's size, so the slice sizes seen here come from the gradual
  // start and not from the limit.
  Models m(100000);
  QList<int> groupSlices;
  QList<int> listSlices;
  // Phones inserted below a group have a valid parent and are left out; only top-level groups
  // count. Both ends of the range are inclusive, so rows 0 to 1 make 2.
  connect(&m.tree, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &parent, int first, int last) {
    if (!parent.isValid()) groupSlices.append(last - first + 1);
  });
  connect(&m.list, &QAbstractItemModel::rowsInserted, this,
          [&](const QModelIndex &, int first, int last) { listSlices.append(last - first + 1); });
  const quint64 ticket = m.prepareAndWait(F::generated(2000, 200, 0));
  QVERIFY(m.snapshots.apply(ticket, true).value("pending").toBool());
  QVERIFY(m.waitFinished(ticket).value("applied").toBool());
  // A screenful of 24 rows two at a time: each costs the next frame a tile and a card.
  QList<int> expected(12, 2);
  // Twelve slices of 2 make the 24 rows, then 4, 8 and 16 bring the total to 52. Both 200 groups
  // and 2000 phones exceed that, so a last, shorter slice cannot disturb the compared part; sizes
  // after it are not checked.
  for (int rows : {4, 8, 16}) expected.append(rows);
  const auto show = [](const QList<int> &sizes) {
    QStringList out;
    for (int n : sizes) out.append(QString::number(n));
    return out.join(' ');
  };
  QVERIFY2(groupSlices.mid(0, expected.size()) == expected,
           qPrintable(QString("groups went in by %1, not %2").arg(show(groupSlices), show(expected))));
  QVERIFY2(listSlices.mid(0, expected.size()) == expected,
           qPrintable(QString("list rows went in by %1, not %2").arg(show(listSlices), show(expected))));
}

// No window system is needed, as FakeFrames replaces the window; the event loop comes from
// QCoreApplication. The .moc include below covers both Q_OBJECT classes defined in this source
// file.
QTEST_GUILESS_MAIN(DeviceListSlicedApplyTest)
#include "DeviceListSlicedApplyTest.moc"
