/*
 * Checks the flat list of devices that are ticked or selected in a tree model. Each test changes
 * the tree, or writes through the list or a proxy over it, and then compares the list's codes in
 * order. init() builds the tree from kShape and connects a fresh list to it, with a model tester
 * watching the list throughout.
 */
#include "AuthTreeModel.h"
#include "DeviceProxyModel.h"
#include "ModelSignalRecorder.h"
#include "SelectedListModel.h"
#include "TreeFixtures.h"
#include "TreeModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

QStringList codes(const QAbstractItemModel &model) {
  QStringList list;
  for (int row = 0; row < model.rowCount(); ++row)
    list.append(model.index(row, 0).data(DeviceRole::PadCode).toString());
  return list;
}

// Office: A(1) B(2) C(3); Lab: D(4) E(5).
const TreeShape kShape{{{10, "Office", {{"A", 1}, {"B", 2}, {"C", 3}}}, {20, "Lab", {{"D", 4}, {"E", 5}}}}};

}  // namespace

class SelectedListModelTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void followsChecksAndSelection();
  void groupCheckAddsInTreeOrder();
  void refreshMovesRecodedDeviceToEnd();
  void writesGoBackToTheTree();
  void proxySelectAllOverShrinkingList();
  void switchingSource();

private:
  TreeModel *m_tree = nullptr;
  SelectedListModel *m_list = nullptr;
  QAbstractItemModelTester *m_tester = nullptr;
};

void SelectedListModelTest::init() {
  m_tree = new TreeModel;
  kShape.applyTo(*m_tree);
  m_list = new SelectedListModel;
  // Watches the list before it has a source, so the change of source is checked too.
  m_tester = new QAbstractItemModelTester(m_list, QAbstractItemModelTester::FailureReportingMode::QtTest);
  m_list->setSourceModel(m_tree);
}

void SelectedListModelTest::cleanup() {
  delete m_tester;
  delete m_list;
  delete m_tree;
}

// A device stays listed while it is ticked or selected and leaves when it is neither. New entries
// go to the end, so ticking 4 and then 2 gives D, B rather than tree order.
void SelectedListModelTest::followsChecksAndSelection() {
  QVERIFY(codes(*m_list).isEmpty());
  m_tree->checkDevice(4, true);
  m_tree->checkDevice(2, true);
  QCOMPARE(codes(*m_list), QStringList({"D", "B"}));
  m_tree->selectDevice(2, true);
  m_tree->checkDevice(2, false);
  QCOMPARE(codes(*m_list), QStringList({"D", "B"}));
  QCOMPARE(m_list->index(1, 0).data(DeviceRole::Checked), QVariant(false));
  QCOMPARE(m_list->index(1, 0).data(DeviceRole::Selected), QVariant(true));
  m_tree->selectDevice(2, false);
  QCOMPARE(codes(*m_list), QStringList({"D"}));
  QCOMPARE(m_list->index(0, 0).data(DeviceRole::ItemType), QVariant(1));
  QCOMPARE(m_list->index(0, 0).data(DeviceRole::GroupName), QVariant());
  QCOMPARE(m_list->index(0, 0).data(DeviceRole::ItemData).value<DeviceData>().padCode, "D");
  QCOMPARE(m_list->roleNames(), m_tree->roleNames());
  m_list->clearAllData();
  QCOMPARE(m_list->rowCount(), 0);
}

// C is listed already and keeps its place; the group tick appends only the missing A and B, in
// tree order.
void SelectedListModelTest::groupCheckAddsInTreeOrder() {
  m_tree->checkDevice(3, true);
  m_tree->checkGroup(10, true);
  QCOMPARE(codes(*m_list), QStringList({"C", "A", "B"}));
  m_tree->checkGroup(10, false);
  QVERIFY(codes(*m_list).isEmpty());
}

// The tick follows the device id through the rebuild, but the device with the new code loses its
// place: A, D, E becomes D, A2.
void SelectedListModelTest::refreshMovesRecodedDeviceToEnd() {
  m_tree->checkDevice(1, true);
  m_tree->checkDevice(4, true);
  m_tree->checkDevice(5, true);
  TreeShape next = kShape;
  next.groups[0].devices[0].first = "A2";  // same id, new code: the tree rebuilds
  next.groups[1].devices.removeLast();     // E vanishes
  next.applyTo(*m_tree);
  QCOMPARE(codes(*m_list), QStringList({"D", "A2"}));
}

// The list passes Checked and Selected on to the tree and refuses a write to PadName.
void SelectedListModelTest::writesGoBackToTheTree() {
  m_tree->checkDevice(1, true);
  QVERIFY(m_list->setData(m_list->index(0, 0), true, DeviceRole::Selected));
  QVERIFY(m_tree->isDeviceSelected(1));
  QVERIFY(!m_list->setData(m_list->index(0, 0), "x", DeviceRole::PadName));
  // Still selected, the device stays on row 0, so the next line can address it there; clearing
  // both marks is what removes it.
  QVERIFY(m_list->setData(m_list->index(0, 0), false, DeviceRole::Checked));
  QVERIFY(m_list->setData(m_list->index(0, 0), false, DeviceRole::Selected));
  QCOMPARE(m_list->rowCount(), 0);
  QVERIFY(!m_tree->isDeviceChecked(1));
}

void SelectedListModelTest::proxySelectAllOverShrinkingList() {
  // Unticking through the proxy removes each row from the list under the loop;
  // every device must still be unticked.
  m_tree->checkGroup(10, true);
  m_tree->checkGroup(20, true);
  // Local to the test, so it is gone before cleanup() deletes the list it reads.
  DeviceProxyModel proxy;
  proxy.setSourceModel(m_list);
  proxy.setSortRole(DeviceRole::PadName);
  proxy.sort(0);
  QCOMPARE(proxy.checkedCount(), 5);
  // Counting up by row would skip devices: with A removed from row 0, B takes its place and the
  // step to row 1 lands on C.
  proxy.selectAll(false);
  QCOMPARE(m_list->rowCount(), 0);
  for (int id = 1; id <= 5; ++id)
    QVERIFY(!m_tree->isDeviceChecked(id));
}

// A new source replaces the contents with its own marked devices, in tree order: 9 was ticked
// before 2, yet B comes before X.
void SelectedListModelTest::switchingSource() {
  AuthTreeModel auth;
  const TreeShape grants{{{7, "seven@x", {{"B", 2}, {"X", 9}}}}};
  grants.applyTo(auth);
  auth.checkDevice(9, true);
  auth.checkDevice(2, true);
  m_tree->checkDevice(1, true);
  m_tree->checkDevice(2, true);
  QCOMPARE(codes(*m_list), QStringList({"A", "B"}));
  m_list->setSourceModel(&auth);
  QCOMPARE(codes(*m_list), QStringList({"B", "X"}));
  // The old source is disconnected.
  m_tree->checkDevice(3, true);
  QCOMPARE(codes(*m_list), QStringList({"B", "X"}));
  // Without a source the two rows remain, but their ticks read as false and there are no role
  // names.
  m_list->setSourceModel(nullptr);
  QCOMPARE(m_list->rowCount(), 2);
  QCOMPARE(m_list->index(0, 0).data(DeviceRole::Checked), QVariant(false));
  QVERIFY(m_list->roleNames().isEmpty());
}

QTEST_GUILESS_MAIN(SelectedListModelTest)
#include "SelectedListModelTest.moc"
