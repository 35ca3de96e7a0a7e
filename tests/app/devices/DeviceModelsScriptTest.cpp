// The models as the user interface drives them: from script, through the
// invokable methods and properties only, with script values converted by Qt.
#include "AuthTreeModel.h"
#include "DeviceListModel.h"
#include "DeviceListSnapshot.h"
#include "DeviceProxyModel.h"
#include "DeviceReplyFactory.h"
#include "TreeModel.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

class DeviceModelsScriptTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs init before and cleanup after each test function, so every script starts with a
  // new engine and empty models.
  void init();
  void cleanup();
  void flatListAndProxyFromScript();
  void snapshotTicketsFromScript();
  void treeFromScript();

private:
  QJSValue run(const QString &program);
  void expose(const QString &name, QObject *object);

  QJSEngine *m_engine = nullptr;
  DeviceListModel *m_list = nullptr;
  DeviceProxyModel *m_proxy = nullptr;
  TreeModel *m_tree = nullptr;
  AuthTreeModel *m_auth = nullptr;
  DeviceListSnapshot *m_snapshots = nullptr;
};

void DeviceModelsScriptTest::init() {
  m_engine = new QJSEngine;
  m_list = new DeviceListModel;
  m_proxy = new DeviceProxyModel;
  m_proxy->setSourceModel(m_list);
  m_proxy->setSortRole(DeviceRole::PadName);
  // The sort role alone does not order anything; this call makes the proxy sort by its first
  // column.
  m_proxy->sort(0);
  m_tree = new TreeModel;
  m_auth = new AuthTreeModel;
  m_snapshots = new DeviceListSnapshot(m_list, m_tree, m_auth);
  expose("baseModel", m_list);
  expose("proxyModel", m_proxy);
  expose("treeModel", m_tree);
  expose("deviceSnapshots", m_snapshots);
}

void DeviceModelsScriptTest::cleanup() {
  // The engine goes first because its script objects wrap the others. The snapshots follow before
  // the models they were given, and the proxy before its source list.
  delete m_engine;
  delete m_snapshots;
  delete m_auth;
  delete m_tree;
  delete m_proxy;
  delete m_list;
}

void DeviceModelsScriptTest::expose(const QString &name, QObject *object) {
  // An object without a parent handed to newQObject would otherwise belong to the script engine,
  // whose garbage collector could delete it; cleanup would then delete it a second time.
  QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  m_engine->globalObject().setProperty(name, m_engine->newQObject(object));
}

QJSValue DeviceModelsScriptTest::run(const QString &program) {
  const QJSValue result = m_engine->evaluate(program);
  // Logged here because the callers convert the result to a number, text or boolean, which hides
  // the error message.
  if (result.isError())
    qWarning() << "script error:" << result.toString();
  return result;
}

void DeviceModelsScriptTest::flatListAndProxyFromScript() {
  run(R"(baseModel.populateData([
           {padCode: "A", equipmentId: 1, padName: "Phone 10", status: 1, cvmStatus: 100, markColor: "red"},
           {padCode: "B", equipmentId: 2, padName: "Phone 9", status: 2, streamType: 4}]))");
  QCOMPARE(run("baseModel.size()").toInt(), 2);
  // The value was supplied as markColor and is read back as color.
  QCOMPARE(run("baseModel.get('A', 'color')").toString(), "red");
  QVERIFY(run("baseModel.set('B', 'checked', true)").toBool());
  QVERIFY(run("baseModel.updateDeviceData('A', {screenshotLink: 'https://shots.invalid/a.jpg'})").toBool());
  QCOMPARE(run("baseModel.getDeviceMap('A').screenshotLink").toString(), "https://shots.invalid/a.jpg");
  QVERIFY(run("baseModel.hasSessionTokenScopedDevices()").toBool());

  QCOMPARE(run("proxyModel.checkedCount").toInt(), 1);
  run("proxyModel.setShutdownFilter(false)");
  QCOMPARE(run("proxyModel.shutdownFilter").toBool(), false);
  // B, with status 2, is the only checked phone. Once the filter hides it the count drops from 1
  // to 0, so only visible rows are counted.
  QCOMPARE(run("proxyModel.checkedCount").toInt(), 0);
  run("proxyModel.shutdownFilter = true; proxyModel.advancedFilter = {streamType: [4], proxy: ['none']}");
  // B comes back with its check intact after having been filtered out.
  QCOMPARE(run("proxyModel.getCheckedPadCodeList().join(',')").toString(), "B");
  run("proxyModel.setGroupControlFilter(4, ['A', ''])");
  QCOMPARE(run("proxyModel.streamTypeFilter").toInt(), 4);
  run("proxyModel.setStreamTypeFilter(0); proxyModel.selectAll(true)");
  QVERIFY(run("proxyModel.isSelectAll").toBool());
  // The names are compared by number, not by character: "Phone 9" comes before "Phone 10", which
  // gives B, A. Plain text order would put A first.
  QCOMPARE(run("proxyModel.getPadList().map(p => p.padCode).join(',')").toString(), "B,A");
  // This list starts with A, the order of the source model, where getPadList starts with B.
  QCOMPARE(run("proxyModel.getAllPadCodeList()[0].equipmentId").toInt(), 1);
  QCOMPARE(run("proxyModel.get('A', 'padName')").toString(), "Phone 10");
}

void DeviceModelsScriptTest::snapshotTicketsFromScript() {
  // Setting the reply as a global property spares quoting JSON inside the script text.
  m_engine->globalObject().setProperty(
      "reply", DeviceReplyFactory::reply({DeviceReplyFactory::group(5, "G", {DeviceReplyFactory::pad("A", 1)})}));
  QSignalSpy spy(m_snapshots, &DeviceListSnapshot::prepared);
  const QJSValue ticket = run("deviceSnapshots.prepare(reply)");
  QVERIFY(ticket.isNumber());
  QVERIFY(spy.wait(10000));
  // The ticket goes back to the script as the value it received, so the trip through a script
  // number is tested too.
  m_engine->globalObject().setProperty("ticket", ticket);
  QVERIFY(run("deviceSnapshots.apply(ticket).applied").toBool());
  // The first apply used up the ticket, and script sees the same refusal as C++ callers do.
  QVERIFY(!run("deviceSnapshots.apply(ticket).applied").toBool());
  QCOMPARE(run("baseModel.size()").toInt(), 1);
  run("deviceSnapshots.invalidate(); deviceSnapshots.discard(ticket)");
}

void DeviceModelsScriptTest::treeFromScript() {
  // applyChanges takes JSON text, not a script array, hence the stringify.
  run(R"(treeModel.applyChanges(JSON.stringify([
           {groupId: 5, groupName: "G", userPads: [{padCode: "A", equipmentId: 1}, {padCode: "B", equipmentId: 2}]}])))");
  QCOMPARE(m_tree->rowCount(), 1);
  run("treeModel.checkGroup(5, true); treeModel.selectDevice(2, true)");
  // Checking group 5 checks both of its phones, while selection is kept apart from checking and
  // was set for device 2 alone.
  QVERIFY(m_tree->isDeviceChecked(1) && m_tree->isDeviceChecked(2) && m_tree->isDeviceSelected(2));
  // Script compares row types with these two numbers, so they are pinned here.
  QCOMPARE(run("treeModel.typeGroup").toInt(), 0);
  QCOMPARE(run("treeModel.typeDevice").toInt(), 1);
  run("treeModel.clearAllData()");
  QCOMPARE(m_tree->rowCount(), 0);
}

QTEST_GUILESS_MAIN(DeviceModelsScriptTest)
#include "DeviceModelsScriptTest.moc"
