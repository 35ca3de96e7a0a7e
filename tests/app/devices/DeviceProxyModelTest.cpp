/*
 * Checks the proxy that filters, sorts and ticks the rows of a flat device list. Before each test
 * function and data row, init() builds a list of five pads, a proxy over it and a model tester,
 * with the proxy's clock held at kNow. The tests then change the proxy's settings or write to the
 * list, and read the outcome from two sides: visible() gives the rows the proxy shows, in its
 * order, and checkedInSource() gives the ticks in the list, hidden rows included. Expected values
 * are the pad codes without their prefix, so "D" is PAD-D.
 */
#include "DeviceListModel.h"
#include "DeviceProxyModel.h"
#include "DeviceReplyFactory.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

using F = DeviceReplyFactory;
// The proxy's clock is pinned to this value, so the fixture's expiry offsets mean the same
// whenever the tests run.
constexpr qint64 kNow = 1800000000000LL;
constexpr qint64 kHour = 3600000LL;

// Each pad overrides a few factory defaults, so that a filter can single it out. Measured from
// kNow, the expiries are A 12 hours ahead, C one second ago and E 5 days ahead; D has 0, and B
// keeps the factory's 1893456000000, over 1,081 days ahead.
QVariantList fixture() {
  return {
      F::device("PAD-A", 1, {{"padName", "Phone 10"}, {"signExpirationTimeTamp", kNow + 12 * kHour}}),
      F::device("PAD-B", 2, {{"padName", "phone 2"}, {"status", 2}, {"supplierType", "6"}, {"countryCode", "US"},
                             {"authorizedUserId", 7}, {"proxyId", 5}, {"markRemark", "note"},
                             {"shareStatus", "SHARED"}}),
      F::device("PAD-C", 3, {{"padName", "Phone 1"}, {"status", 0}, {"custom", 1}, {"configName", ""},
                             {"signExpirationTimeTamp", kNow - 1000}}),
      F::device("PAD-D", 4, {{"padName", "Box"}, {"supplierType", "6"}, {"configName", " Mate "},
                             {"signExpirationTimeTamp", 0}, {"imageVersion", 10}, {"groupId", 12}, {"cvmStatus", 101}}),
      F::device("PAD-E", 5, {{"padName", "box 3"}, {"signExpirationTimeTamp", kNow + 5 * 24 * kHour},
                             {"goodMonthName", "Android 13"}, {"markRemark", "  "}, {"streamType", 1}}),
  };
}

// Walks the proxy's rows, so the result shows both what passes the filters and in which order.
// mid(4) cuts "PAD-".
QStringList visible(const DeviceProxyModel &proxy) {
  QStringList codes;
  for (int row = 0; row < proxy.rowCount(); ++row)
    codes.append(proxy.index(row, 0).data(DeviceRole::PadCode).toString().mid(4));
  return codes;
}

// Reads the list directly, in source order, so ticks on rows that the proxy hides show up too.
QStringList checkedInSource(const DeviceListModel &list) {
  QStringList codes;
  for (int row = 0; row < list.rowCount(); ++row) {
    if (list.index(row, 0).data(DeviceRole::Checked).toBool())
      codes.append(list.index(row, 0).data(DeviceRole::PadCode).toString().mid(4));
  }
  return codes;
}

// Debug output of the model, for the checks of what it logs.
QStringList captured;
// Qt takes a plain function pointer as message handler, so this cannot capture a local list and
// needs the file-level one.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message) { captured << message; }

}  // namespace

class DeviceProxyModelTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void filters_data();
  void filters();
  void batchSearch();
  void filterLogShowsOnlyItsLength();
  void sortOrders_data();
  void sortOrders();
  void manyNamesSortByNumber();
  void eventSyncFilter();
  void selectionOperations();
  void selectAllUnderEventSyncTicksEveryRow();
  void selectionSignals();
  void deviceLists();
  void getAndSet();
  void stateSurvivesSourceSwitch();

private:
  DeviceListModel *m_list = nullptr;
  DeviceProxyModel *m_proxy = nullptr;
  QAbstractItemModelTester *m_tester = nullptr;
};

void DeviceProxyModelTest::init() {
  m_list = new DeviceListModel;
  m_list->populateData(fixture());
  m_proxy = new DeviceProxyModel;
  // Attached before the source is set, so the tester also watches the change of source; in QtTest
  // mode an inconsistency fails the running test.
  m_tester = new QAbstractItemModelTester(m_proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
  m_proxy->setClock([] { return kNow; });
  m_proxy->setSourceModel(m_list);
  m_proxy->setSortRole(DeviceRole::PadName);
  m_proxy->sort(0, Qt::AscendingOrder);
}

// Deletes users before what they use: the tester watches the proxy, and the proxy reads the list.
void DeviceProxyModelTest::cleanup() {
  delete m_tester;
  delete m_proxy;
  delete m_list;
}

void DeviceProxyModelTest::filters_data() {
  QTest::addColumn<QByteArray>("property");
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QStringList>("expected");
  // Maps a key to its list of accepted values: adv("proxy", {"has"}) gives {"proxy": ["has"]}.
  const auto adv = [](const QString &key, const QVariantList &values) {
    return QVariant(QVariantMap{{key, values}});
  };

  // Digits compare as numbers and case is ignored: Box, box 3, Phone 1, phone 2, Phone 10. A plain
  // text order would put Phone 10 before phone 2.
  QTest::newRow("none, numeric name order") << QByteArray() << QVariant() << QStringList({"D", "E", "C", "B", "A"});
  QTest::newRow("text any case") << QByteArray("filterString") << QVariant("BOX") << QStringList({"D", "E"});
  QTest::newRow("text in code") << QByteArray("filterString") << QVariant("pad-c") << QStringList({"C"});
  QTest::newRow("supplier exact") << QByteArray("supplierTypeFilter") << QVariant("6") << QStringList({"D", "B"});
  // Only B, with status 2, drops out; C has status 0 and stays.
  QTest::newRow("powered off hidden") << QByteArray("shutdownFilter") << QVariant(false)
                                      << QStringList({"D", "E", "C", "A"});
  // B has authorizedUserId 7 but still the factory's authorizeStatus "unauthorized", so that text
  // cannot be what decides.
  QTest::newRow("authorised only") << QByteArray("authorizeFilter") << QVariant(true) << QStringList({"B"});
  QTest::newRow("country exact") << QByteArray("countryCode") << QVariant("US") << QStringList({"B"});
  QTest::newRow("country case matters") << QByteArray("countryCode") << QVariant("us") << QStringList();
  QTest::newRow("adv empty list") << QByteArray("advancedFilter") << adv("proxy", {})
                                  << QStringList({"D", "E", "C", "B", "A"});
  QTest::newRow("adv unknown key") << QByteArray("advancedFilter") << adv("colour", {"red"})
                                   << QStringList({"D", "E", "C", "B", "A"});
  QTest::newRow("adv proxy both") << QByteArray("advancedFilter") << adv("proxy", {"none", "has"})
                                  << QStringList({"D", "E", "C", "B", "A"});
  QTest::newRow("adv proxy has") << QByteArray("advancedFilter") << adv("proxy", {"has"}) << QStringList({"B"});
  // Both timedStatus rows pick from the pads of supplier type 6, D and B; the type 5 pads match
  // neither "on" nor "off".
  QTest::newRow("adv timed on") << QByteArray("advancedFilter") << adv("timedStatus", {"on"}) << QStringList({"D"});
  QTest::newRow("adv timed off") << QByteArray("advancedFilter") << adv("timedStatus", {"off"}) << QStringList({"B"});
  // A has 12 hours left and E 5 days, so a limit of 1 day keeps A and 7 days keeps both. C counts
  // only as expired, and D's expiry of 0 matches none of these choices.
  QTest::newRow("adv remain 1 day") << QByteArray("advancedFilter") << adv("remainDays", {"1"}) << QStringList({"A"});
  QTest::newRow("adv remain 7 days") << QByteArray("advancedFilter") << adv("remainDays", {"7"})
                                     << QStringList({"E", "A"});
  QTest::newRow("adv expired") << QByteArray("advancedFilter") << adv("remainDays", {"expired"}) << QStringList({"C"});
  // An unexpected value under a known key matches no pad, unlike an unknown key, which restricts
  // nothing. Read as a number of days, "2" would let A through.
  QTest::newRow("adv remain odd value") << QByteArray("advancedFilter") << adv("remainDays", {"2"}) << QStringList();
  // E's remark consists of two spaces and counts as none.
  QTest::newRow("adv remark has") << QByteArray("advancedFilter") << adv("remark", {"has"}) << QStringList({"B"});
  QTest::newRow("adv custom machine") << QByteArray("advancedFilter") << adv("configCode", {"__custom_real_machine__"})
                                      << QStringList({"C"});
  QTest::newRow("adv model as stored") << QByteArray("advancedFilter") << adv("configCode", {" Mate "})
                                       << QStringList({"D"});
  QTest::newRow("adv shared") << QByteArray("advancedFilter") << adv("shareStatus", {"SHARED"}) << QStringList({"B"});
  QTest::newRow("adv unshared") << QByteArray("advancedFilter") << adv("shareStatus", {"UNSHARED"})
                                << QStringList({"D", "E", "C", "A"});
  // The fixture holds the group id as the number 12 and the filter holds text, so the comparison
  // has to bridge the types; the image version row does the same with "10".
  QTest::newRow("adv group as text") << QByteArray("advancedFilter") << adv("group", {"12"}) << QStringList({"D"});
  QTest::newRow("adv cvm status") << QByteArray("advancedFilter") << adv("cvmStatus", {101}) << QStringList({"D"});
  QTest::newRow("adv image version") << QByteArray("advancedFilter") << adv("imageVersion", {"10", 99})
                                     << QStringList({"D"});
  QTest::newRow("adv android") << QByteArray("advancedFilter") << adv("androidVersion", {"Android 13"})
                               << QStringList({"E"});
  // Values under one key are alternatives, while a pad must satisfy every key. Type 5 leaves A, C
  // and E; "7" admits A and E, and "expired" admits C.
  QTest::newRow("adv keys combine by and")
      << QByteArray("advancedFilter")
      << QVariant(QVariantMap{{"supplierType", QVariantList{"5"}}, {"remainDays", QVariantList{"7", "expired"}}})
      << QStringList({"E", "C", "A"});
}

void DeviceProxyModelTest::filters() {
  QFETCH(QByteArray, property);
  QFETCH(QVariant, value);
  QFETCH(QStringList, expected);
  if (!property.isEmpty()) {
    QSignalSpy counted(m_proxy, &DeviceProxyModel::checkedCountChanged);
    // setProperty() returns true only for a declared property, so a mistyped name fails here
    // instead of creating a dynamic property that filters nothing.
    QVERIFY(m_proxy->setProperty(property, value));
    QCOMPARE(m_proxy->property(property), value);
    // A filter change announces the count even though no pad is ticked here.
    QVERIFY(counted.size() >= 1);
  }
  QCOMPARE(visible(*m_proxy), expected);
}

// The search box takes up to 10,000 characters of whatever the user pastes there.
void DeviceProxyModelTest::filterLogShowsOnlyItsLength() {
  // 7 characters plus 9,993 make the 10,000 that the log must report; the prefix is the marker
  // that must not appear in it.
  const QString filter = QStringLiteral("secret-") + QString(9993, QLatin1Char('x'));
  captured.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
  m_proxy->setFilterString(filter);
  // Put back before the checks, because a failing check returns at once and would leave the
  // capturing handler installed.
  qInstallMessageHandler(previous);
  const QString log = captured.join('\n');
  QVERIFY2(!log.contains(QStringLiteral("secret-")), qPrintable("the log holds the filter text: " + log.left(200)));
  QVERIFY2(log.contains(QStringLiteral("DeviceProxyModel filter length 10000")),
           qPrintable("the log does not give the filter's length: " + log.left(200)));
}

// While batch search is on, its terms replace the plain filter, which keeps its value and applies
// again afterwards: "zzz" hides every row once batch search is off.
void DeviceProxyModelTest::batchSearch() {
  m_proxy->setFilterString("zzz");
  m_proxy->setBatchSearchEnabled(true);
  QCOMPARE(visible(*m_proxy), QStringList());
  m_proxy->setBatchFilterString(" | |");
  QCOMPARE(visible(*m_proxy), QStringList());
  // Terms are split at "|" and match code or name in any case: "pad-a" finds A and "BOX 3" finds
  // E. The blank term has to be skipped, since a space would also match names such as Phone 1.
  m_proxy->setBatchFilterString("pad-a| |BOX 3");
  QCOMPARE(visible(*m_proxy), QStringList({"E", "A"}));
  m_proxy->setBatchSearchEnabled(false);
  QCOMPARE(visible(*m_proxy), QStringList());
}

void DeviceProxyModelTest::sortOrders_data() {
  QTest::addColumn<int>("sortType");
  QTest::addColumn<QStringList>("expected");
  // createTime: A 300, B 100, C 100, D 200, E 300; expiry: A 5, B 7, C 7, D 1, E 9.
  QTest::newRow("name") << 0 << QStringList({"D", "E", "C", "B", "A"});
  // On equal times the lower id comes first: A before E, B before C. Oldest first is the exact
  // reverse, ties included, and the two expiry orders mirror each other in the same way.
  QTest::newRow("created newest first") << 1 << QStringList({"A", "E", "D", "B", "C"});
  QTest::newRow("created oldest first") << 2 << QStringList({"C", "B", "D", "E", "A"});
  QTest::newRow("expiry latest first") << 3 << QStringList({"E", "B", "C", "A", "D"});
  QTest::newRow("expiry earliest first") << 4 << QStringList({"D", "A", "C", "B", "E"});
  QTest::newRow("unknown: id descending") << 9 << QStringList({"E", "D", "C", "B", "A"});
}

void DeviceProxyModelTest::sortOrders() {
  QFETCH(int, sortType);
  QFETCH(QStringList, expected);
  const QList<QPair<qint64, qint64>> times{{300, 5}, {100, 7}, {100, 7}, {200, 1}, {300, 9}};
  QVariantList list = fixture();
  for (int i = 0; i < list.size(); ++i) {
    QVariantMap map = list[i].toMap();
    map["createTime"] = times[i].first;
    map["signExpirationTimeTamp"] = times[i].second;
    list[i] = map;
  }
  m_list->populateData(list);
  QSignalSpy changed(m_proxy, &DeviceProxyModel::sortTypeChanged);
  m_proxy->setSortType(sortType);
  // 0 is the type the proxy starts with, so setting it again emits nothing.
  QCOMPARE(changed.size(), sortType == 0 ? 0 : 1);
  QCOMPARE(visible(*m_proxy), expected);
}

void DeviceProxyModelTest::manyNamesSortByNumber() {
  QVariantList list;
  for (int i = 0; i < 600; ++i) {
    // 277 and 600 share no factor, so each number comes up exactly once: i = 1, 2, 3 give 277,
    // 554, 231.
    const int n = (i * 277) % 600;  // a fixed shuffle of 0..599
    // Odd numbers get "Lab" and even ones "lab", so an order that minded case would split them
    // into two blocks.
    list.append(F::device(QStringLiteral("PAD-%1").arg(i), i,
                          {{"padName", QStringLiteral("%1 phone %2").arg(n % 2 ? "Lab" : "lab").arg(n)}}));
  }
  m_list->populateData(list);
  QCOMPARE(m_proxy->rowCount(), 600);
  for (int row = 0; row < 600; ++row) {
    const QString name = m_proxy->index(row, 0).data(DeviceRole::PadName).toString();
    QCOMPARE(name.section(' ', 2).toInt(), row);
  }
}

// The filter hides ticked pads only; unticked ones stay whatever their stream type. E has stream
// type 1, the others 4.
void DeviceProxyModelTest::eventSyncFilter() {
  QSignalSpy typeChanged(m_proxy, &DeviceProxyModel::streamTypeFilterChanged);
  m_proxy->setGroupControlFilter(4, {"PAD-A", "", QVariant()});
  QCOMPARE(typeChanged.size(), 1);
  QCOMPARE(visible(*m_proxy), QStringList({"D", "E", "C", "B", "A"}));
  m_list->set("PAD-E", "checked", true);
  m_list->set("PAD-A", "checked", true);
  QCOMPARE(visible(*m_proxy), QStringList({"D", "C", "B", "A"}));
  // The type is still 4, so no signal follows. With no members listed, a ticked pad stays if its
  // stream type equals the filter's: A stays, E does not.
  m_proxy->setGroupControlFilter(4, {});
  QCOMPARE(typeChanged.size(), 1);
  QCOMPARE(visible(*m_proxy), QStringList({"D", "C", "B", "A"}));
  m_list->set("PAD-D", "checked", true);
  // A, D and E are ticked by now. Under type 1, E matches and returns, while A and D go.
  m_proxy->setGroupControlFilter(1, {});
  QCOMPARE(visible(*m_proxy), QStringList({"E", "C", "B"}));
  // 0 switches the filter off. The three signals come from the changes to 4, 1 and 0; the repeated
  // 0 adds none.
  m_proxy->setStreamTypeFilter(0);
  m_proxy->setStreamTypeFilter(0);
  QCOMPARE(typeChanged.size(), 3);
  QCOMPARE(visible(*m_proxy), QStringList({"D", "E", "C", "B", "A"}));
}

// The operations reach only rows the proxy shows, so B, ticked and then hidden, must keep its tick
// throughout.
void DeviceProxyModelTest::selectionOperations() {
  m_list->set("PAD-B", "checked", true);
  m_proxy->setShutdownFilter(false);  // hides B
  // Ticks the first three visible rows, D, E and C. The count is 3, not 4, because it leaves out
  // the hidden B.
  m_proxy->multiSelect(3);
  QCOMPARE(checkedInSource(*m_list), QStringList({"B", "C", "D", "E"}));
  QCOMPARE(m_proxy->checkedCount(), 3);
  QVERIFY(!m_proxy->isSelectAll());
  m_proxy->invertSelection();
  QCOMPARE(checkedInSource(*m_list), QStringList({"A", "B"}));
  m_proxy->selectAll(true);
  QVERIFY(m_proxy->isSelectAll());
  m_proxy->selectAll(false);
  QCOMPARE(checkedInSource(*m_list), QStringList({"B"}));
  // With no rows to show, isSelectAll is false rather than true by default.
  m_proxy->setFilterString("nothing matches");
  QVERIFY(!m_proxy->isSelectAll());
}

void DeviceProxyModelTest::selectAllUnderEventSyncTicksEveryRow() {
  // Each tick of a non-member hides it, shifting the rows after it.
  m_proxy->setGroupControlFilter(1, {"PAD-E"});
  // A loop over row numbers would miss pads: once D on row 0 is ticked and hidden, E moves up to
  // row 0 and the step to row 1 passes it by.
  m_proxy->selectAll(true);
  QCOMPARE(checkedInSource(*m_list), QStringList({"A", "B", "C", "D", "E"}));
  QCOMPARE(visible(*m_proxy), QStringList({"E"}));
  // Brings the hidden rows back first, since invertSelection() works on visible ones.
  m_proxy->setStreamTypeFilter(0);
  m_proxy->invertSelection();
  QCOMPARE(checkedInSource(*m_list), QStringList());
}

void DeviceProxyModelTest::selectionSignals() {
  QSignalSpy counted(m_proxy, &DeviceProxyModel::checkedCountChanged);
  QSignalSpy all(m_proxy, &DeviceProxyModel::isSelectAllChanged);
  m_list->set("PAD-A", "checked", true);
  QCOMPARE(counted.size(), 1);
  // Arrives along with the count, although one tick out of five leaves isSelectAll false.
  QCOMPARE(all.size(), 1);
  m_list->set("PAD-A", "selected", true);
  QCOMPARE(counted.size(), 1);
  m_proxy->setCountryCode("US");
  const qsizetype afterFilter = counted.size();
  // More than the 1 from the tick above: a new filter value announces the count, while repeating
  // the same value does not.
  QVERIFY(afterFilter > 1);
  m_proxy->setCountryCode("US");
  QCOMPARE(counted.size(), afterFilter);
  // One notification per operation, not one per row it writes.
  m_proxy->setCountryCode(QString());
  counted.clear();
  all.clear();
  m_proxy->selectAll(true);
  QCOMPARE(counted.size(), 1);
  QCOMPARE(all.size(), 1);
  QCOMPARE(m_proxy->checkedCount(), 5);
}

void DeviceProxyModelTest::deviceLists() {
  m_list->set("PAD-A", "checked", true);
  m_list->set("PAD-D", "checked", true);
  // Follows the proxy's name order, Box before Phone 10, not the source order.
  QCOMPARE(m_proxy->getCheckedPadCodeList(), QStringList({"PAD-D", "PAD-A"}));
  QCOMPARE(m_proxy->getCheckedIDList(), QStringList({"4", "1"}));

  // Ticks play no part here: pads with status 1 are returned, which leaves out B (2) and C (0).
  const QVariantList running = m_proxy->getAllPadCodeList();
  QCOMPARE(running.size(), 3);  // D, E, A
  const QVariantMap d = running.at(0).toMap();
  QCOMPARE(d.keys(), QStringList({"androidVersionAvatar", "cvmStatus", "equipmentId", "padCode", "padName", "status",
                                  "supplierType"}));
  // Numeric variants of different types can compare equal, so the type needs its own check.
  QCOMPARE(d.value("equipmentId").metaType(), QMetaType::fromType<qlonglong>());
  QCOMPARE(d.value("cvmStatus"), QVariant(101));

  const QVariantList pads = m_proxy->getPadList();
  QCOMPARE(pads.size(), 2);
  const QVariantMap a = pads.at(1).toMap();
  QCOMPARE(a.size(), 15);
  QCOMPARE(a.value("checked"), QVariant(true));
  QCOMPARE(a.value("streamType"), QVariant(4));
  QCOMPARE(a.value("groupId").metaType(), QMetaType::fromType<qlonglong>());
  QVERIFY(a.contains("remark") && a.contains("ipAddress") && a.contains("publicIp"));

  // Non-timed, running normally, expiry passed; the filter does not matter.
  m_list->populateData(fixture() + QVariantList{F::device("PAD-F", 6, {{"signExpirationTimeTamp", kNow}})});
  m_proxy->setFilterString("nothing");
  // C expired before kNow and F exactly at it, so an expiry equal to the present counts as passed.
  QCOMPARE(m_proxy->getExpiredEquipmentIdList(), QVariantList({qint64(3), qint64(6)}));
}

void DeviceProxyModelTest::getAndSet() {
  // A known pad with no value for the key gives an empty string; an unknown pad gives an invalid
  // variant.
  QCOMPARE(m_proxy->get("PAD-B", "color"), QVariant(""));
  QCOMPARE(m_proxy->get("PAD-Z", "padName"), QVariant());
  // Has to precede the call that warns, and fails the test if the warning never comes.
  QTest::ignoreMessage(QtWarningMsg, "Role not found: \"markColor\"");
  QVERIFY(!m_proxy->set("PAD-B", "markColor", "red"));
  QTest::ignoreMessage(QtWarningMsg, "DeviceProxyModel::set() could not find padCode: \"PAD-Z\"");
  QVERIFY(!m_proxy->set("PAD-Z", "checked", true));
  QVERIFY(m_proxy->set("PAD-B", "checked", true));
  QVERIFY(!m_proxy->set("PAD-B", "padName", "x"));  // the flat list refuses
  QCOMPARE(m_list->get("PAD-B", "checked"), QVariant(true));

  // With no source model, reads must come back empty, writes must return false and selectAll()
  // must do nothing.
  DeviceProxyModel empty;
  QCOMPARE(empty.get("PAD-A", "padName"), QVariant());
  QVERIFY(!empty.set("PAD-A", "checked", true));
  empty.selectAll(true);
  QVERIFY(empty.getExpiredEquipmentIdList().isEmpty());
}

// Filter and sort type belong to the proxy, so a new source gets both at once: Y, with the
// factory's supplier type "5", is hidden. Back on the first list, createTime grows with the id, so
// newest first puts D (4) before B (2).
void DeviceProxyModelTest::stateSurvivesSourceSwitch() {
  m_proxy->setSupplierTypeFilter("6");
  m_proxy->setSortType(1);
  DeviceListModel other;
  other.populateData({F::device("PAD-X", 9, {{"supplierType", "6"}}), F::device("PAD-Y", 8)});
  m_proxy->setSourceModel(&other);
  QCOMPARE(visible(*m_proxy), QStringList({"X"}));
  QCOMPARE(m_proxy->sortType(), 1);
  m_proxy->setSourceModel(m_list);
  QCOMPARE(visible(*m_proxy), QStringList({"D", "B"}));
}

QTEST_GUILESS_MAIN(DeviceProxyModelTest)
#include "DeviceProxyModelTest.moc"
