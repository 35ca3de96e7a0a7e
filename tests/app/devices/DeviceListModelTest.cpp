/*
 * Checks DeviceListModel through the signals it emits and the data it hands out, with no view
 * attached. A typical test fills a model with maps from DeviceReplyFactory, applies a further
 * change and compares the lines of a ModelSignalRecorder with an ordered list. recordSummary
 * writes the model's own summary signals into the same recorder, so the expected lists also fix
 * their order relative to the row signals. Reading with take empties the recorder, so a comparison
 * covers only what happened since the last one.
 */
#include "DeviceListModel.h"
#include "DeviceReplyFactory.h"
#include "ModelSignalRecorder.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

using F = DeviceReplyFactory;

// A: on and running on route 4; B: off; C: on, running, route 3.
QVariantList baseList() {
  return {F::device("A", 1), F::device("B", 2, {{"status", 2}}), F::device("C", 3, {{"streamType", 3}})};
}

// Works on a copy, so the base rows stay intact for the next table entry. Drops come after
// changes: a key named in both ends up missing, as in a reply that does not mention the field. The
// row must exist.
QVariantList withChange(QVariantList list, int row, const QVariantMap &change, const QStringList &drop = {}) {
  QVariantMap map = list.at(row).toMap();
  for (auto it = change.constBegin(); it != change.constEnd(); ++it)
    map.insert(it.key(), it.value());
  for (const QString &key : drop)
    map.remove(key);
  list[row] = map;
  return list;
}

QString codes(const QStringList &list) {
  return "[" + list.join(',') + "]";
}

// Records the summary signals into the same sequence as the model signals.
void recordSummary(DeviceListModel &model, ModelSignalRecorder &log) {
  QObject::connect(&model, &DeviceListModel::devicesAdded, &log,
                   [&log](int n, const QStringList &c) { log.add(QStringLiteral("added %1 %2").arg(n).arg(codes(c))); });
  QObject::connect(&model, &DeviceListModel::newDevicesPurchased, &log,
                   [&log](int n, const QStringList &c) { log.add(QStringLiteral("purchased %1 %2").arg(n).arg(codes(c))); });
  QObject::connect(&model, &DeviceListModel::devicesRemoved, &log, [&log](int n, const QStringList &c) {
    // Written out as devicesRemoved to stay distinct from the recorder's own lines for row
    // removals, such as removed 1-1.
    log.add(QStringLiteral("devicesRemoved %1 %2").arg(n).arg(codes(c)));
  });
  QObject::connect(&model, &DeviceListModel::devicesPopulated, &log, [&log](int n, const QStringList &c) {
    log.add(QStringLiteral("populated %1 %2").arg(n).arg(codes(c)));
  });
  QObject::connect(&model, &DeviceListModel::sessionTokenScopeChanged, &log,
                   [&log](const QStringList &in, const QStringList &out) {
                     log.add(QStringLiteral("scope %1 %2").arg(codes(in), codes(out)));
                   });
  QObject::connect(&model, &DeviceListModel::rtcRoutesChanged, &log,
                   [&log](const QStringList &c) { log.add("routes " + codes(c)); });
}

QStringList rowCodes(const DeviceListModel &model) {
  QStringList list;
  for (int row = 0; row < model.rowCount(); ++row)
    list.append(model.index(row, 0).data(DeviceRole::PadCode).toString());
  return list;
}

}  // namespace

// Qt Test pairs incrementalUpdates with its _data slot by name alone, so rename the two together.
// Each test builds its own models and depends on no other test.
class DeviceListModelTest : public QObject {
  Q_OBJECT

private slots:
  void firstFillInsertsOneBlock();
  void incrementalUpdates_data();
  void incrementalUpdates();
  void replyKeepsViewStateOfRows();
  void preparedRecordsAreUsed();
  void emptyFillAndClear();
  void nonMapElementsAreSkipped();
  void setDataOnlyForFlags();
  void getAndSetByCode();
  void deviceMapAndScope();
  void updateDeviceDataPartial();
  void passesModelTester();
};

void DeviceListModelTest::firstFillInsertsOneBlock() {
  DeviceListModel model;
  ModelSignalRecorder log(&model);
  recordSummary(model, log);
  model.populateData(baseList());
  QCOMPARE(log.take(), QStringList({"inserted 0-2", "populated 3 [A,B,C]"}));
  QCOMPARE(model.size(), 3);
  QCOMPARE(model.get("C", "streamType"), QVariant(3));
  QCOMPARE(model.get("A", "refresh"), QVariant(true));
}

// The bracketed numbers are the roles reported as changed: 270 goes with cvmStatus, 271 with
// padName, 295 with status, 301 with refresh and 310 with streamType. Entries start from rows A,
// B, C with refresh already set to false, so a 301 means that the reply turned it on. An empty
// expected list demands that no signal comes at all.
void DeviceListModelTest::incrementalUpdates_data() {
  QTest::addColumn<QVariantList>("next");
  QTest::addColumn<QStringList>("expected");
  const QVariantList base = baseList();

  QTest::newRow("unchanged") << base << QStringList();
  QTest::newRow("rename") << withChange(base, 1, {{"padName", "Renamed"}}) << QStringList{"changed 1-1 [271]"};
  // Removing row 1 leaves A and C, so D lands at row 2. D is on like A, yet no scope line follows:
  // a new row is reported through added alone.
  QTest::newRow("B missing, D new")
      << QVariantList{base[0], base[2], F::device("D", 4)}
      << QStringList{"removed 1-1", "inserted 2-2", "added 1 [D]", "devicesRemoved 1 [B]"};
  // The two new rows share one insertion. They are announced again as purchased here, where no old
  // device leaves; the entries that also lose a device expect only added.
  QTest::newRow("two purchased")
      << (base + QVariantList{F::device("D", 4), F::device("E", 5)})
      << QStringList{"inserted 3-4", "added 2 [D,E]", "purchased 2 [D,E]"};
  // C at row 2 goes before A at row 0, so the first removal cannot shift the second. The codes
  // keep that order, and neither device appears in a scope line although both were on.
  QTest::newRow("removed from the end first")
      << QVariantList{base[1]} << QStringList{"removed 2-2", "removed 0-0", "devicesRemoved 2 [C,A]"};
  QTest::newRow("B powers on") << withChange(base, 1, {{"status", 1}})
                               << QStringList{"changed 1-1 [295,301]", "scope [B] []"};
  QTest::newRow("A powers off") << withChange(base, 0, {{"status", 2}})
                                << QStringList{"changed 0-0 [295,301]", "scope [] [A]"};
  QTest::newRow("A initialising") << withChange(base, 0, {{"cvmStatus", 119}})
                                  << QStringList{"changed 0-0 [270,301]"};
  QTest::newRow("A screenshot in reply ignored")
      << withChange(base, 0, {{"screenshotLink", "https://other.invalid/x.jpg"}}) << QStringList();
  QTest::newRow("C stream type 0 counts as 3") << withChange(base, 2, {{"streamType", 0}}) << QStringList();
  QTest::newRow("A route 4 to 1") << withChange(base, 0, {{"streamType", 1}})
                                  << QStringList{"changed 0-0 [310]", "routes [A]"};
  // A missing key must not be read as a value: A keeps route 4 here, and its place in the scope in
  // the next entry.
  QTest::newRow("A without streamType keeps route") << withChange(base, 0, {}, {"streamType"}) << QStringList();
  QTest::newRow("A without status keeps scope") << withChange(base, 0, {}, {"status"}) << QStringList();
  QTest::newRow("B on without streamType")
      << withChange(base, 1, {{"status", 1}}, {"streamType"})
      << QStringList{"changed 1-1 [295,301]", "scope [B] []"};
  // A and B change in place, C leaves row 2 and D takes that row. The changed roles of one row
  // share a single signal, hence [295,301,310] for A. Summaries follow once the rows are final, so
  // their handlers find the new list. D arrives switched off and C merely leaves, so the scope
  // line names only B and A.
  QTest::newRow("everything at once")
      << QVariantList{withChange(base, 0, {{"status", 2}, {"streamType", 2}})[0],
                      withChange(base, 1, {{"status", 1}})[1], F::device("D", 4, {{"status", 2}})}
      << QStringList{"changed 0-0 [295,301,310]",
                     "changed 1-1 [295,301]",
                     "removed 2-2",
                     "inserted 2-2",
                     "added 1 [D]",
                     "devicesRemoved 1 [C]",
                     "scope [B] [A]",
                     "routes [A]"};
}

// The model tester is attached before the first fill, so a breach of the item model contract fails
// the test even where the recorded lines agree.
void DeviceListModelTest::incrementalUpdates() {
  QFETCH(QVariantList, next);
  QFETCH(QStringList, expected);
  DeviceListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.populateData(baseList());
  // A fill leaves refresh true. Without this reset, turning it on would be no change and the
  // expected 301 would be missing.
  for (const char *code : {"A", "B", "C"})
    model.set(code, "refresh", false);
  ModelSignalRecorder log(&model);
  recordSummary(model, log);
  model.populateData(next);
  QCOMPARE(log.take(), expected);

  // The index follows the rows: every code reads back its own row.
  for (int row = 0; row < model.rowCount(); ++row) {
    const QString code = model.index(row, 0).data(DeviceRole::PadCode).toString();
    QCOMPARE(model.get(code, "padCode"), QVariant(code));
  }
}

void DeviceListModelTest::replyKeepsViewStateOfRows() {
  DeviceListModel model;
  model.populateData(baseList());
  model.set("A", "checked", true);
  model.set("A", "selected", true);
  model.set("A", "refresh", false);
  ModelSignalRecorder log(&model);
  // Checked, selected and refresh are view state that a reply must not touch. The reply's
  // screenshotLink is ignored too, so padName is the only role reported; updateDeviceData is the
  // way to put in a new link.
  model.populateData(withChange(baseList(), 0, {{"screenshotLink", "x"}, {"padName", "New"}}));
  QCOMPARE(log.take(), QStringList{"changed 0-0 [271]"});
  QCOMPARE(model.get("A", "checked"), QVariant(true));
  QCOMPARE(model.get("A", "selected"), QVariant(true));
  QCOMPARE(model.get("A", "refresh"), QVariant(false));
  QCOMPARE(model.get("A", "screenshotLink").toString(), "https://shots.invalid/A.jpg");
}

// Maps and records run in parallel, in the same order. The names are altered in the records only,
// so reading "prepared B" proves that the record was used rather than the map parsed again.
void DeviceListModelTest::preparedRecordsAreUsed() {
  DeviceListModel model;
  const QVariantList maps = baseList();
  QList<DeviceData> records;
  for (const QVariant &map : maps) {
    DeviceData record = deviceDataFromMap(map.toMap());
    record.padName = "prepared " + record.padCode;
    records.append(record);
  }
  model.populatePreparedData(maps, records);
  QCOMPARE(model.get("B", "padName"), QVariant("prepared B"));

  records[1].padName = "prepared again";
  ModelSignalRecorder log(&model);
  model.populatePreparedData(maps, records);
  QCOMPARE(log.take(), QStringList{"changed 1-1 [271]"});
}

void DeviceListModelTest::emptyFillAndClear() {
  DeviceListModel model;
  ModelSignalRecorder log(&model);
  recordSummary(model, log);
  model.populateData({});
  QVERIFY(log.take().isEmpty());

  const QVariantList five = baseList() + QVariantList{F::device("D", 4), F::device("E", 5)};
  model.populateData(five);
  log.take();
  model.populateData({});
  QCOMPARE(log.take(), QStringList({"removed 0-4", "devicesRemoved 5 [A,B,C,D,E]"}));
  // The lookup by code has to be emptied with the rows, or A would still lead to a row that is
  // gone.
  QCOMPARE(model.get("A", "padCode"), QVariant());

  model.populateData(five);
  QCOMPARE(log.take(), QStringList({"inserted 0-4", "populated 5 [A,B,C,D,E]"}));
  // Clearing reports the removed rows but no devicesRemoved, unlike an empty reply. A second clear
  // has no rows to remove and must stay silent.
  model.clearAllData();
  QCOMPARE(log.take(), QStringList({"removed 0-4"}));
  model.clearAllData();
  QVERIFY(log.take().isEmpty());
}

void DeviceListModelTest::nonMapElementsAreSkipped() {
  DeviceListModel model;
  ModelSignalRecorder log(&model);
  recordSummary(model, log);
  // ignoreMessage also demands the warning: the test fails if it does not come. The skipped 42
  // takes up no row, so A sits at row 0.
  QTest::ignoreMessage(QtWarningMsg, "DeviceListModel: element cannot be converted to a variant map");
  model.populateData({QVariant(42), F::device("A", 1)});
  QCOMPARE(log.take(), QStringList({"inserted 0-0", "populated 1 [A]"}));

  // Nothing usable in a first fill: no empty insertion, no signal.
  DeviceListModel empty;
  ModelSignalRecorder emptyLog(&empty);
  QTest::ignoreMessage(QtWarningMsg, "DeviceListModel: element cannot be converted to a variant map");
  empty.populateData({QVariant("text")});
  QVERIFY(emptyLog.take().isEmpty());
  QCOMPARE(empty.size(), 0);
}

// Of the roles tried, only the three view flags can be written; padName is refused. Writing a
// value the row already holds returns false without a signal, so six calls leave three lines.
void DeviceListModelTest::setDataOnlyForFlags() {
  DeviceListModel model;
  model.populateData(baseList());
  ModelSignalRecorder log(&model);
  const QModelIndex a = model.index(0, 0);
  QVERIFY(model.setData(a, true, DeviceRole::Checked));
  QVERIFY(!model.setData(a, true, DeviceRole::Checked));
  QVERIFY(model.setData(a, true, DeviceRole::Selected));
  QVERIFY(model.setData(a, false, DeviceRole::Refresh));
  QVERIFY(!model.setData(a, "New", DeviceRole::PadName));
  QVERIFY(!model.setData(model.index(7, 0), true, DeviceRole::Checked));
  QCOMPARE(log.take(), QStringList({"changed 0-0 [296]", "changed 0-0 [297]", "changed 0-0 [301]"}));
  QVERIFY(model.flags(a) & Qt::ItemIsEditable);
  QCOMPARE(model.data(a, 261), QVariant());
  QCOMPARE(model.data(a, 259), QVariant());
  QCOMPARE(model.data(a, 311), QVariant());
}

void DeviceListModelTest::getAndSetByCode() {
  DeviceListModel model;
  model.populateData({F::device("A", 1, {{"markColor", "red"}})});
  // The reply's markColor is exposed as color, and get knows only the exposed name; asking for the
  // reply's key draws the warning expected below.
  QCOMPARE(model.get("A", "color"), QVariant("red"));
  QTest::ignoreMessage(QtWarningMsg, "Role not found: \"markColor\"");
  QCOMPARE(model.get("A", "markColor"), QVariant());
  QCOMPARE(model.get("Z", "padCode"), QVariant());
  QVERIFY(!model.set("A", "color", "blue"));
  QVERIFY(!model.set("A", "remark", "x"));
  QVERIFY(!model.set("Z", "checked", true));
  QVERIFY(model.set("A", "checked", true));
  QCOMPARE(model.get("A", "checked"), QVariant(true));
  // The types are compared directly because QVariant equality converts between numbers and would
  // accept an int for a qlonglong.
  QCOMPARE(model.get("A", "equipmentId").metaType(), QMetaType::fromType<int>());
  QCOMPARE(model.get("A", "createTime").metaType(), QMetaType::fromType<qlonglong>());
}

void DeviceListModelTest::deviceMapAndScope() {
  DeviceListModel model;
  QVERIFY(!model.hasSessionTokenScopedDevices());
  model.populateData({F::device("A", 1, {{"status", 2}, {"markRemark", "note"}})});
  QVERIFY(!model.hasSessionTokenScopedDevices());
  const QVariantMap map = model.getDeviceMap("A");
  // The size is fixed on purpose of the check: exposing one more field, or one fewer, means
  // adjusting the 50.
  QCOMPARE(map.size(), 50);
  QCOMPARE(map.value("remark"), QVariant("note"));
  QVERIFY(!map.contains("markRemark"));
  QVERIFY(model.getDeviceMap("Z").isEmpty());
  model.populateData({F::device("A", 1, {{"status", 1}, {"cvmStatus", 0}})});
  QVERIFY(model.hasSessionTokenScopedDevices());
}

void DeviceListModelTest::updateDeviceDataPartial() {
  DeviceListModel model;
  model.populateData(baseList());
  ModelSignalRecorder log(&model);
  // An empty link counts as no news, so it cannot wipe the link already held; an unknown key or
  // device is refused just as quietly.
  QVERIFY(!model.updateDeviceData("A", {{"screenshotLink", ""}}));
  QVERIFY(!model.updateDeviceData("A", {{"unknownKey", 5}}));
  QVERIFY(!model.updateDeviceData("Z", {{"screenshotLink", "x"}}));
  QVERIFY(log.take().isEmpty());
  QVERIFY(model.updateDeviceData("A", {{"screenshotLink", "https://shots.invalid/new.jpg"}}));
  QCOMPARE(log.take(), QStringList{"changed 0-0 [276]"});
  // A partial update that stops the phone also asks for a stream restart.
  model.set("A", "refresh", false);
  log.take();
  QVERIFY(model.updateDeviceData("A", {{"cvmStatus", 119}}));
  QCOMPARE(log.take(), QStringList{"changed 0-0 [270,301]"});
}

void DeviceListModelTest::passesModelTester() {
  DeviceListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.populateData(baseList());
  // A leaves while D arrives ahead of B and C, so one call both removes and inserts under the
  // tester.
  model.populateData(QVariantList{F::device("D", 4)} + baseList().mid(1));
  model.updateDeviceData("D", {{"padName", "x"}});
  model.set("B", "checked", true);
  model.populateData({});
  model.populateData(baseList());
  model.clearAllData();
  QCOMPARE(rowCodes(model), QStringList());
}

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(DeviceListModelTest)
#include "DeviceListModelTest.moc"
