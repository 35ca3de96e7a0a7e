/*
 * Checks a two-level tree model, groups above devices, by its answers and by the exact signals it
 * sends. Each test function gets a new model filled with the base shape, then changes it by id, by
 * index, by a new shape or by JSON. A ModelSignalRecorder created inside the test turns signals
 * into text lines, and take() hands them over and empties the log. Steps within a function build
 * on each other, so a take() whose result is dropped clears the lines of the preparation before
 * the next check.
 */
#include "ModelSignalRecorder.h"
#include "TreeFixtures.h"
#include "TreeModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

// Office: A(1) B(2) C(3); Lab: D(4); Empty: none.
TreeShape baseShape() {
  return {{{10, "Office", {{"A", 1}, {"B", 2}, {"C", 3}}}, {20, "Lab", {{"D", 4}}}, {30, "Empty", {}}}};
}

// Devices are the children of a group's index, so the group is looked up first; both numbers are
// rows, not ids.
QModelIndex device(const TreeModel &model, int group, int row) {
  return model.index(row, 0, model.index(group, 0));
}

}  // namespace

class TreeModelTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void structureAndRoles();
  void checkAndSelectStates();
  void inPlaceUpdateEmitsExactRoles();
  void shapeChangeRebuildsAndKeepsStates();
  void setDataRules();
  void clearAndParse();

private:
  TreeModel *m_model = nullptr;
  QAbstractItemModelTester *m_tester = nullptr;
};

void TreeModelTest::init() {
  m_model = new TreeModel;
  // The tester is attached while the model is still empty, so it also watches the first fill, and
  // reports a broken model rule as a test failure.
  m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  baseShape().applyTo(*m_model);
}

void TreeModelTest::cleanup() {
  // The tester goes first because it watches the model.
  delete m_tester;
  delete m_model;
}

void TreeModelTest::structureAndRoles() {
  TreeModel &model = *m_model;
  QCOMPARE(model.rowCount(), 3);
  QCOMPARE(model.rowCount(model.index(0, 0)), 3);
  QCOMPARE(model.rowCount(model.index(2, 0)), 0);
  QVERIFY(!model.hasChildren(model.index(2, 0)));
  QCOMPARE(model.index(0, 0).data(DeviceRole::ItemType), QVariant(int(TreeModel::TypeGroup)));
  QCOMPARE(model.index(0, 0).data(DeviceRole::GroupId), QVariant(qint64(10)));
  QCOMPARE(model.index(0, 0).data(DeviceRole::GroupPadCount), QVariant(3));
  // A role that belongs to the other kind of row answers an invalid QVariant, not an empty string
  // or zero; lines below check the same for a device asked for group roles.
  QCOMPARE(model.index(0, 0).data(DeviceRole::PadCode), QVariant());
  const QModelIndex b = device(model, 0, 1);
  QCOMPARE(b.data(DeviceRole::ItemType), QVariant(int(TreeModel::TypeDevice)));
  QCOMPARE(b.data(DeviceRole::PadCode), QVariant("B"));
  QCOMPARE(b.data(DeviceRole::GroupId), QVariant(qint64(10)));
  QCOMPARE(b.data(DeviceRole::GroupName), QVariant());
  QCOMPARE(b.data(DeviceRole::GroupPadCount), QVariant());
  QCOMPARE(b.data(DeviceRole::ItemData).value<DeviceData>().equipmentId, 2);
  QCOMPARE(b.parent(), model.index(0, 0));
  QCOMPARE(model.index(5, 0), QModelIndex());
  const auto names = model.roleNames();
  // The numbers are fixed here because the signal checks in this class compare raw role numbers.
  // Qt::UserRole is 256, so itemType at 257 is the first role after it.
  QCOMPARE(names.size(), 54);
  QCOMPARE(names.value(257), "itemType");
  QCOMPARE(names.value(261), "groupPadCount");
  QCOMPARE(names.value(299), "color");
  QCOMPARE(model.property("typeDevice"), QVariant(1));
  QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
  QVERIFY(model.flags(b) & Qt::ItemIsEditable);
}

void TreeModelTest::checkAndSelectStates() {
  TreeModel &model = *m_model;
  ModelSignalRecorder log(&model);
  model.checkGroup(30, true);
  // A group without devices stays unchecked even when it is asked to be checked, yet its row is
  // still announced. In the log, 2-2 is the range of rows and [] an empty role list, which in Qt
  // means that any role may have changed.
  QCOMPARE(model.index(2, 0).data(DeviceRole::Checked), QVariant(false));
  QCOMPARE(log.take(), QStringList{"changed 2-2 []"});

  model.checkDevice(1, true);
  model.checkDevice(2, true);
  // The group's state follows from its devices: with A and B checked but not C it is still false,
  // and checking C turns it true.
  QCOMPARE(model.index(0, 0).data(DeviceRole::Checked), QVariant(false));
  log.take();
  model.checkDevice(3, true);
  // The prefix 0/ names the parent group's row, so the device line comes first and the line of its
  // group after it.
  QCOMPARE(log.take(), QStringList({"changed 0/2-2 []", "changed 0-0 []"}));
  QCOMPARE(model.index(0, 0).data(DeviceRole::Checked), QVariant(true));

  model.checkGroup(10, false);
  // Unchecking the group sends one range for its three devices, not three signals.
  QCOMPARE(log.take(), QStringList({"changed 0/0-2 []", "changed 0-0 []"}));
  QVERIFY(!model.isDeviceChecked(2));

  model.selectDevice(4, true);
  // D is the only device of Lab, so selecting it selects the whole group.
  QCOMPARE(model.index(1, 0).data(DeviceRole::Selected), QVariant(true));
  QCOMPARE(device(model, 1, 0).data(DeviceRole::Selected), QVariant(true));
  QCOMPARE(model.index(0, 0).data(DeviceRole::Selected), QVariant(false));
  log.take();
  // Unknown ids change the set but nothing is shown.
  model.checkDevice(99, true);
  model.checkGroup(77, true);
  QVERIFY(log.take().isEmpty());
  QVERIFY(model.isDeviceChecked(99));
}

void TreeModelTest::inPlaceUpdateEmitsExactRoles() {
  TreeModel &model = *m_model;
  ModelSignalRecorder log(&model);
  model.checkDevice(2, true);
  log.take();
  // Applying equal data sends nothing, and the checked state of device 2 is no difference either.
  baseShape().applyTo(model);
  QVERIFY(log.take().isEmpty());

  TreeShape shape = baseShape();
  shape.groups[1].name = "Lab 2";
  DevicesByGroup devices = shape.devices();
  // The map is keyed by group id, the list by row: [10][1] is device B and [20][0] is device D.
  devices[10][1].padName = "Renamed";
  devices[10][1].screenshotLink = "https://shots.invalid/new.jpg";
  devices[10][1].refresh = true;
  devices[20][0].status = 1;
  model.applyParsedChanges(shape.groupList(), devices);
  // Ids, codes and order are the same, so rows are updated in place without a reset. Lines come
  // group by group, with Lab's own row before its device. The group line names 261, groupPadCount,
  // although the count is still 1.
  QCOMPARE(log.take(), QStringList({"changed 0/1-1 [271,258]", "changed 1-1 [259,261]", "changed 1/0-0 [295,258]"}));
  const DeviceData b = device(model, 0, 1).data(DeviceRole::ItemData).value<DeviceData>();
  QCOMPARE(b.padName, "Renamed");
  // An in-place update does not take over the screenshot link or the refresh flag; the row keeps
  // the values it had.
  QVERIFY(b.screenshotLink.isEmpty());
  QVERIFY(!b.refresh);
  QVERIFY(model.isDeviceChecked(2));
}

void TreeModelTest::shapeChangeRebuildsAndKeepsStates() {
  TreeModel &model = *m_model;
  model.checkDevice(1, true);
  model.selectDevice(4, true);
  model.checkDevice(3, true);
  // Created after the three state changes, so the log holds only what the new shapes cause.
  ModelSignalRecorder log(&model);
  // A moves to Lab, C vanishes.
  const TreeShape moved{{{10, "Office", {{"B", 2}}}, {20, "Lab", {{"D", 4}, {"A", 1}}}, {30, "Empty", {}}}};
  moved.applyTo(model);
  QCOMPARE(log.take(), QStringList{"reset"});
  // States are kept by equipment id, not by position: A stays checked in its new group, while the
  // vanished C loses its check.
  QVERIFY(model.isDeviceChecked(1));
  QVERIFY(model.isDeviceSelected(4));
  QVERIFY(!model.isDeviceChecked(3));
  QCOMPARE(device(model, 1, 1).data(DeviceRole::Checked), QVariant(true));

  // Same ids in a new order rebuild too; a changed code with the same id as well.
  const TreeShape reordered{{{10, "Office", {{"B", 2}}}, {20, "Lab", {{"A", 1}, {"D", 4}}}, {30, "Empty", {}}}};
  reordered.applyTo(model);
  const TreeShape recoded{{{10, "Office", {{"B2", 2}}}, {20, "Lab", {{"A", 1}, {"D", 4}}}, {30, "Empty", {}}}};
  recoded.applyTo(model);
  QCOMPARE(log.take(), QStringList({"reset", "reset"}));
}

void TreeModelTest::setDataRules() {
  TreeModel &model = *m_model;
  ModelSignalRecorder log(&model);
  const QModelIndex group = model.index(0, 0);
  const QModelIndex a = device(model, 0, 0);
  // Writing the value a device already has returns false and sends nothing.
  QVERIFY(!model.setData(a, "A", DeviceRole::PadCode));
  QVERIFY(model.setData(a, "A1", DeviceRole::PadCode));
  // The text "7" is converted to the number first, which is why the number 7 on the next line
  // counts as unchanged.
  QVERIFY(model.setData(a, "7", DeviceRole::Status));
  QVERIFY(!model.setData(a, 7, DeviceRole::Status));
  QVERIFY(!model.setData(a, "x", DeviceRole::GoodName));
  // For a group's count, true means accepted rather than changed: 3 is already the count, and the
  // log below has a single 261 line, for the 8.
  QVERIFY(model.setData(group, 3, DeviceRole::GroupPadCount));
  QVERIFY(model.setData(group, 8, DeviceRole::GroupPadCount));
  QVERIFY(!model.setData(group, "x", DeviceRole::GroupName));
  QCOMPARE(log.take(), QStringList({"changed 0/0-0 [262]", "changed 0/0-0 [295]", "changed 0-0 [261]"}));
  // Writing Selected or Checked through setData reaches the same per-device states that the
  // id-based methods read.
  QVERIFY(model.setData(group, true, DeviceRole::Selected));
  QVERIFY(model.isDeviceSelected(1) && model.isDeviceSelected(3));
  QVERIFY(model.setData(a, true, DeviceRole::Checked));
  QVERIFY(model.isDeviceChecked(1));
  // The index taken at the start still works, since none of these writes reset the model.
  QCOMPARE(a.data(DeviceRole::PadCode), QVariant("A1"));
}

void TreeModelTest::clearAndParse() {
  TreeModel &model = *m_model;
  ModelSignalRecorder log(&model);
  model.checkDevice(1, true);
  log.take();
  model.clearAllData();
  QCOMPARE(log.take(), QStringList{"reset"});
  QVERIFY(!model.isDeviceChecked(1));
  model.clearAllData();
  model.checkDevice(5, true);
  model.clearAllData();
  // The two clears give one reset between them. The model has no rows either time; the id 5,
  // checked in between, is what differs.
  QCOMPARE(log.take(), QStringList{"reset"});

  model.applyChanges(R"([{"groupId":1,"groupName":"G","groupPadCount":2,
                          "userPads":[{"padCode":"A","equipmentId":1,"groupId":8},{"padCode":"B","equipmentId":2}]},
                         {"groupId":2,"groupName":"H"}])");
  QCOMPARE(model.rowCount(), 2);
  // The device's own groupId of 8 is overruled by the group that encloses it.
  QCOMPARE(device(model, 0, 0).data(DeviceRole::GroupId), QVariant(qint64(1)));
  QCOMPARE(device(model, 0, 1).data(DeviceRole::Refresh), QVariant(false));
  // A group without a userPads array becomes a group with no rows.
  QCOMPARE(model.rowCount(model.index(1, 0)), 0);
  log.take();

  // The expected warning must be announced before the call; the test also fails if it never comes.
  QTest::ignoreMessage(QtWarningMsg, "JSON is not an array.");
  model.applyChanges(R"({"code":200})");
  // Input that is not an array empties the model instead of leaving the old rows. The second bad
  // input finds it already empty, so it warns but does not reset.
  QCOMPARE(log.take(), QStringList{"reset"});
  QCOMPARE(model.rowCount(), 0);
  QTest::ignoreMessage(QtWarningMsg, "JSON is not an array.");
  model.applyChanges("garbage");
  QVERIFY(log.take().isEmpty());
}

QTEST_GUILESS_MAIN(TreeModelTest)
#include "TreeModelTest.moc"
