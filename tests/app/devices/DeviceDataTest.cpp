/*
 * Checks the conversion between device records and key-value maps, the comparison of two records,
 * and the table of role numbers. Tests make a record from a map, read single fields by role, or
 * turn it back into a map and compare. Keys and role names are not the same everywhere, and three
 * flags exist only as roles, so a map does not carry them. The diff reports roles in a fixed
 * order, which the tests spell out in full.
 */
#include "DeviceData.h"

#include <QMetaType>
#include <QTest>

class DeviceDataTest : public QObject {
  Q_OBJECT

private slots:
  void freshAndEmptyMapDefaults();
  void conversionCases_data();
  void conversionCases();
  void marksUseServiceKeys();
  void roundTripKeepsEveryKeyedField();
  void toMapHasExactlyTheKeyedFieldsWithTypes();
  void diffOrderAndSingleFields();
  void roleNamesAndMetaType();
};

void DeviceDataTest::freshAndEmptyMapDefaults() {
  const DeviceData fresh;
  QCOMPARE(fresh.groupId, -1);
  QCOMPARE(fresh.streamType, 1);
  QVERIFY(!fresh.refresh);

  const DeviceData fromEmpty = deviceDataFromMap({});
  QCOMPARE(fromEmpty.groupId, -1);
  QCOMPARE(fromEmpty.streamType, 1);
  // A record made from a map starts with refresh set, unlike a default one.
  QVERIFY(fromEmpty.refresh);
  QVERIFY(!fromEmpty.checked && !fromEmpty.selected);
  QVERIFY(fromEmpty.padCode.isEmpty() && fromEmpty.markColor.isEmpty());
  QCOMPARE(fromEmpty.status, 0);
  QCOMPARE(fromEmpty.imageVersion, 0);
  // Only the three flags and the two special defaults differ from a fresh record.
  DeviceData expected;
  expected.refresh = true;
  // An empty diff shows in one check that the remaining fields have their defaults.
  QCOMPARE(diffDeviceData(expected, fromEmpty), QList<int>());
}

// Each row gives an input map, the role to read and the expected value, whose type counts too.
void DeviceDataTest::conversionCases_data() {
  QTest::addColumn<QVariantMap>("map");
  QTest::addColumn<int>("role");
  QTest::addColumn<QVariant>("expected");

  // A missing key keeps the default of -1, whereas a key with an unusable value gives 0, as the
  // next two rows show.
  QTest::newRow("groupId missing") << QVariantMap{} << int(DeviceRole::GroupId) << QVariant(qint64(-1));
  QTest::newRow("groupId text") << QVariantMap{{"groupId", "abc"}} << int(DeviceRole::GroupId) << QVariant(qint64(0));
  QTest::newRow("groupId null") << QVariantMap{{"groupId", QVariant::fromValue(nullptr)}} << int(DeviceRole::GroupId)
                                << QVariant(qint64(0));
  // Nine billion does not fit in 32 bits, so this catches a group id that is narrowed on the way.
  QTest::newRow("groupId big") << QVariantMap{{"groupId", qint64(9000000000LL)}} << int(DeviceRole::GroupId)
                               << QVariant(qint64(9000000000LL));
  QTest::newRow("streamType missing") << QVariantMap{} << int(DeviceRole::StreamType) << QVariant(1);
  // A value that converts to 0, be it zero, null or text that is no number, becomes 3. Only a
  // missing key gives 1, and 4 passes unchanged.
  QTest::newRow("streamType 0") << QVariantMap{{"streamType", 0}} << int(DeviceRole::StreamType) << QVariant(3);
  QTest::newRow("streamType null") << QVariantMap{{"streamType", QVariant::fromValue(nullptr)}}
                                   << int(DeviceRole::StreamType) << QVariant(3);
  QTest::newRow("streamType abc") << QVariantMap{{"streamType", "abc"}} << int(DeviceRole::StreamType) << QVariant(3);
  QTest::newRow("streamType 4") << QVariantMap{{"streamType", 4}} << int(DeviceRole::StreamType) << QVariant(4);
  QTest::newRow("status number") << QVariantMap{{"status", 1}} << int(DeviceRole::Status) << QVariant(1);
  QTest::newRow("status text") << QVariantMap{{"status", "1"}} << int(DeviceRole::Status) << QVariant(1);
  QTest::newRow("cvmStatus text") << QVariantMap{{"cvmStatus", "101"}} << int(DeviceRole::CvmStatus) << QVariant(101);
  // A list cannot become a number and gives 0; in the same way a map given for a text field yields
  // empty text.
  QTest::newRow("cvmStatus list") << QVariantMap{{"cvmStatus", QVariantList{1}}} << int(DeviceRole::CvmStatus)
                                  << QVariant(0);
  QTest::newRow("text from number") << QVariantMap{{"padName", 42}} << int(DeviceRole::PadName) << QVariant("42");
  QTest::newRow("text from map") << QVariantMap{{"padName", QVariantMap{{"a", 1}}}} << int(DeviceRole::PadName)
                                 << QVariant(QString());
  QTest::newRow("supplierType number") << QVariantMap{{"supplierType", 6}} << int(DeviceRole::SupplierType)
                                       << QVariant("6");
  QTest::newRow("bool from text") << QVariantMap{{"monthTransferSwitch", "true"}}
                                  << int(DeviceRole::MonthTransferSwitch) << QVariant(true);
  // Numbers from JSON may arrive as doubles; this one is below 2^53, so it converts without loss.
  QTest::newRow("int64 from double") << QVariantMap{{"createTime", 1700000000000.0}} << int(DeviceRole::CreateTime)
                                     << QVariant(qint64(1700000000000LL));
}

void DeviceDataTest::conversionCases() {
  QFETCH(QVariantMap, map);
  QFETCH(int, role);
  QFETCH(QVariant, expected);
  const QVariant actual = deviceDataValue(deviceDataFromMap(map), role);
  // Types are compared first, because QVariant can treat an int and a qint64 of the same value as
  // equal.
  QCOMPARE(actual.metaType(), expected.metaType());
  QCOMPARE(actual, expected);
}

void DeviceDataTest::marksUseServiceKeys() {
  // color and remark are role names only. As map keys they are ignored, and the values have to
  // come under markColor and markRemark.
  const DeviceData byRoleName = deviceDataFromMap({{"color", "red"}, {"remark", "note"}});
  QVERIFY(byRoleName.markColor.isEmpty());
  QVERIFY(byRoleName.markRemark.isEmpty());
  const DeviceData byKey = deviceDataFromMap({{"markColor", "red"}, {"markRemark", "note"}});
  QCOMPARE(byKey.markColor, "red");
  QCOMPARE(deviceDataValue(byKey, DeviceRole::MarkRemark), QVariant("note"));
}

void DeviceDataTest::roundTripKeepsEveryKeyedField() {
  DeviceData data;
  data.padCode = "AC1";
  data.signExpirationTimeTamp = 1893456000000LL;
  data.equipmentId = 77;
  data.cvmStatus = 101;
  data.padName = "Phone";
  data.monthTransferSwitch = true;
  // Above the 32-bit range, so the trip through the map must keep all 64 bits.
  data.groupId = 5000000000LL;
  data.markColor = "#ff0000";
  data.markRemark = "mine";
  data.custom = 1;
  data.shareStatus = "SHARED";
  data.imageVersion = 12;
  data.streamType = 4;
  data.checked = true;  // not keyed: the round trip resets the flags
  DeviceData back = deviceDataFromMap(deviceDataToMap(data));
  // checked was true and comes back false; refresh was false and comes back true, as for any
  // record made from a map.
  QCOMPARE(diffDeviceData(data, back),
           QList<int>({DeviceRole::Checked, DeviceRole::Refresh}));
}

void DeviceDataTest::toMapHasExactlyTheKeyedFieldsWithTypes() {
  const QVariantMap map = deviceDataToMap(DeviceData());
  // The 50 roles less the three flags leave 47 keys. A new keyed field changes this count and the
  // number of role names below.
  QCOMPARE(map.size(), 47);
  for (const char *flag : {"checked", "selected", "refresh", "color", "remark"})
    QVERIFY2(!map.contains(flag), flag);
  QCOMPARE(map.value("markColor").metaType(), QMetaType::fromType<QString>());
  QCOMPARE(map.value("equipmentId").metaType(), QMetaType::fromType<int>());
  QCOMPARE(map.value("groupId").metaType(), QMetaType::fromType<qlonglong>());
  QCOMPARE(map.value("monthTransferSwitch").metaType(), QMetaType::fromType<bool>());
}

void DeviceDataTest::diffOrderAndSingleFields() {
  DeviceData a, b;
  QVERIFY(diffDeviceData(a, b).isEmpty());
  b.checked = true;
  QCOMPARE(diffDeviceData(a, b), QList<int>{296});
  b = a;
  b.custom = 1;
  b.streamType = 4;
  // The roles come in the diff's own order, not in the order of assignment.
  QCOMPARE(diffDeviceData(a, b), QList<int>({309, 310}));

  // Every field differs: the full order, with custom after imageVersion.
  DeviceData c = deviceDataFromMap({});
  // Records made from a map have refresh set, so it is cleared on one side to make this field
  // differ as well.
  c.refresh = false;
  QVariantMap all;
  // toStdMap() is what lets the loop unpack keys together with values.
  for (auto [key, value] : deviceDataToMap(c).toStdMap()) {
    // Each value is picked by the type in the map so that it differs from the default: text is not
    // empty, a switch is on, and 2 is neither 0, nor the -1 of groupId, nor the 1 of streamType.
    if (value.metaType() == QMetaType::fromType<QString>())
      all.insert(key, "x");
    else if (value.metaType() == QMetaType::fromType<bool>())
      all.insert(key, true);
    else
      all.insert(key, 2);
  }
  DeviceData d = deviceDataFromMap(all);
  // These two flags have no key, so they must be set by hand.
  d.checked = d.selected = true;
  // The order is not numeric: 303 follows 271, and 260 comes after 297. The three parts hold 11,
  // 26 and 13 roles, 50 in all, so a role that is missing or listed twice fails the comparison.
  QList<int> expected{262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 303};
  for (int role = 272; role <= 297; ++role)
    expected.append(role);
  expected << 260 << 298 << 299 << 300 << 301 << 302 << 304 << 305 << 306 << 307 << 308 << 309 << 310;
  QCOMPARE(diffDeviceData(c, d), expected);
}

void DeviceDataTest::roleNamesAndMetaType() {
  const auto &names = deviceRoleNames();
  QCOMPARE(names.size(), 50);
  // Roles run from 260 to 310 with a gap at 261, which gives 50. A range check alone would
  // therefore accept a number that is no role.
  QVERIFY(!names.contains(261));
  QCOMPARE(names.value(260), "groupId");
  QCOMPARE(names.value(299), "color");
  QCOMPARE(names.value(300), "remark");
  QCOMPARE(names.value(310), "streamType");
  QVERIFY(!isDeviceRole(261) && !isDeviceRole(259) && !isDeviceRole(311));
  QCOMPARE(QByteArray(QMetaType::fromType<DeviceData>().name()), QByteArray("DeviceData"));
  DeviceData data;
  data.padCode = "X";
  // The record has to survive being stored in a QVariant, and its type name is fixed above.
  QCOMPARE(QVariant::fromValue(data).value<DeviceData>().padCode, "X");
}

QTEST_GUILESS_MAIN(DeviceDataTest)
#include "DeviceDataTest.moc"
