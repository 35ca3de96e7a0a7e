/*
 * Checks the sorted and filtered view that TreeProxyModel gives of a TreeModel. Each test
 * function, and each data row, starts with a new source tree whose device names are set to bring
 * out case and number order. Tests then change the filter on the proxy or names in the source, and
 * compare what the proxy shows as lines of text.
 */
#include "ModelSignalRecorder.h"
#include "TreeFixtures.h"
#include "TreeModel.h"
#include "TreeProxyModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Gives one line per group in the order of the model passed in, such as "group 2: alpha box,Box";
// a group with no visible device ends after the colon and space.
QStringList visible(const QAbstractItemModel &model) {
  QStringList lines;
  for (int g = 0; g < model.rowCount(); ++g) {
    const QModelIndex group = model.index(g, 0);
    QStringList names;
    for (int d = 0; d < model.rowCount(group); ++d)
      names.append(model.index(d, 0, group).data(DeviceRole::PadName).toString());
    lines.append(group.data(DeviceRole::GroupName).toString() + ": " + names.join(','));
  }
  return lines;
}

// Rows are those of the source tree, not of the sorted proxy, and rows past the end of the list
// keep their names. Going through setData sends change signals instead of a reset, which the proxy
// has to follow.
void rename(TreeModel &tree, int group, const QStringList &names) {
  for (int row = 0; row < names.size(); ++row)
    tree.setData(tree.index(row, 0, tree.index(group, 0)), names.at(row), DeviceRole::PadName);
}

}  // namespace

class TreeProxyModelTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void numericCaseInsensitiveOrder();
  void searchByGroupOrDevice_data();
  void searchByGroupOrDevice();
  void rootGroupIdsFollowFilterAndOrder();
  void renamedDeviceShowsItsHiddenGroup();

private:
  TreeModel *m_tree = nullptr;
  TreeProxyModel *m_proxy = nullptr;
  QAbstractItemModelTester *m_tester = nullptr;
};

void TreeProxyModelTest::init() {
  m_tree = new TreeModel;
  const TreeShape shape{{{1, "Group 10", {{"A1", 1}, {"A2", 2}, {"A3", 3}}},
                         {2, "group 2", {{"B1", 4}, {"B2", 5}}},
                         {3, "Alpha", {{"C1", 6}}},
                         {4, "Zulu", {}}}};
  shape.applyTo(*m_tree);
  rename(*m_tree, 0, {"phone 10", "Phone 9", "phone 100"});
  rename(*m_tree, 1, {"Box", "alpha box"});
  m_proxy = new TreeProxyModel;
  // Attached before the source is set, so setting the source, sorting and filtering are all
  // watched.
  m_tester = new QAbstractItemModelTester(m_proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
  m_proxy->setSourceModel(m_tree);
  m_proxy->setSortRole(DeviceRole::PadName);
  m_proxy->sort(0, Qt::AscendingOrder);
}

void TreeProxyModelTest::cleanup() {
  // Taken down from the outside in: the tester watches the proxy, and the proxy reads the tree.
  delete m_tester;
  delete m_proxy;
  delete m_tree;
}

void TreeProxyModelTest::numericCaseInsensitiveOrder() {
  // Plain text order would put "phone 10" before "Phone 9", and case-sensitive order would put
  // "Box" before "alpha box".
  QCOMPARE(visible(*m_proxy), QStringList({"Alpha: Name C1", "group 2: alpha box,Box", "Group 10: Phone 9,phone 10,phone 100", "Zulu: "}));
}

void TreeProxyModelTest::searchByGroupOrDevice_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("empty") << QString() << QStringList({"Alpha: Name C1", "group 2: alpha box,Box",
                                                       "Group 10: Phone 9,phone 10,phone 100", "Zulu: "});
  // The group matches by name in another case, but only its matching devices show.
  QTest::newRow("group name") << "ALPHA" << QStringList({"Alpha: ", "group 2: alpha box"});
  // "phone 1" is found inside "phone 10" and "phone 100" but not in "Phone 9".
  QTest::newRow("device only") << "PHONE 1" << QStringList({"Group 10: phone 10,phone 100"});
  // The code B2 matches although that device is named "alpha box".
  QTest::newRow("device code") << "b2" << QStringList({"group 2: alpha box"});
  QTest::newRow("nothing") << "zzz" << QStringList();
}

void TreeProxyModelTest::searchByGroupOrDevice() {
  QFETCH(QString, filter);
  QFETCH(QStringList, expected);
  QSignalSpy changed(m_proxy, &TreeProxyModel::filterStringChanged);
  m_proxy->setFilterString(filter);
  m_proxy->setFilterString(filter);
  // Setting the same filter twice signals once. An empty filter equals the starting value, so it
  // does not signal at all.
  QCOMPARE(changed.size(), filter.isEmpty() ? 0 : 1);
  QCOMPARE(visible(*m_proxy), expected);
}

void TreeProxyModelTest::rootGroupIdsFollowFilterAndOrder() {
  QCOMPARE(m_proxy->rootGroupIds(), QVariantList({qint64(3), qint64(2), qint64(1), qint64(4)}));
  m_proxy->setFilterString("box");
  QCOMPARE(m_proxy->rootGroupIds(), QVariantList({qint64(2)}));
  // The source's in-place update is followed by the proxy without a reset.
  ModelSignalRecorder log(m_proxy);
  rename(*m_tree, 0, {"phone box"});
  // Source row 0 is now "phone box", so group 1 joins the result, behind group 2 because 2 sorts
  // before 10.
  QCOMPARE(m_proxy->rootGroupIds(), QVariantList({qint64(2), qint64(1)}));
  QVERIFY(!log.lines().contains("reset"));
}

void TreeProxyModelTest::renamedDeviceShowsItsHiddenGroup() {
  m_proxy->setFilterString("needle");
  QCOMPARE(visible(*m_proxy), QStringList());
  // Only a device row changes here, yet its filtered-out parent must appear, and vanish again once
  // the name no longer matches.
  rename(*m_tree, 1, {"Box", "needle box"});
  QCOMPARE(visible(*m_proxy), QStringList({"group 2: needle box"}));
  rename(*m_tree, 1, {"Box", "alpha box"});
  QCOMPARE(visible(*m_proxy), QStringList());
}

QTEST_GUILESS_MAIN(TreeProxyModelTest)
#include "TreeProxyModelTest.moc"
