/*
 * Checks how a device reply becomes a snapshot and how that snapshot reaches the list, tree and
 * authorisation models. A reply goes to prepare, which returns a ticket; the prepared signal later
 * brings the ticket, a code and a message; apply then fills the models and returns a map
 * describing the result. Tests of the ticket rules and of model changes take this whole path,
 * while tests of the parsed content call parse directly and read the snapshot's fields. The event
 * loop has to run between prepare and apply, which the signal spies take care of.
 */
#include "AuthTreeModel.h"
#include "DeviceListModel.h"
#include "DeviceListSnapshot.h"
#include "DeviceReplyFactory.h"
#include "ModelSignalRecorder.h"
#include "TreeModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

using F = DeviceReplyFactory;
using SnapshotPtr = std::shared_ptr<DeviceListSnapshot::Snapshot>;

// Expected in the prepared signal when the reply offers no usable msg: it is not JSON, msg is
// absent, or msg is not text.
const QString kDefaultMessage = QStringLiteral("Unable to load cloud devices");

// Three phones in two groups; several tests count on these numbers after applying it.
QString twoGroups() {
  return F::reply({F::group(11, "Office", {F::pad("A", 1), F::pad("B", 2, {{"status", 2}})}),
                   F::group(12, "Lab", {F::pad("C", 3, {{"cvmStatus", 119}})})});
}

// Parses synchronously, with no ticket, models or event loop. Because the thread passed in is the
// one doing the parsing, workerPreparation comes out false, unlike after prepare.
SnapshotPtr parseHere(const QString &reply, int userId = 0) {
  return DeviceListSnapshot::parse(reply, QThread::currentThread(), userId);
}

// Turns each entry's value into text, so the number 100 and the text "100" look alike here; where
// the type matters it needs a check of its own.
QStringList values(const QVariantList &entries, const QString &key = "value") {
  QStringList list;
  for (const QVariant &entry : entries)
    list.append(entry.toMap().value(key).toString());
  return list;
}

// The member order matters: the snapshots and recorders take pointers to the models, and members
// are destroyed in reverse, so the models go last.
struct Models {
  DeviceListModel list;
  TreeModel tree;
  AuthTreeModel auth;
  DeviceListSnapshot snapshots{&list, &tree, &auth};
  QStringList log;
  ModelSignalRecorder listLog{&list};
  ModelSignalRecorder treeLog{&tree};
  ModelSignalRecorder authLog{&auth};

  // Hands the reply to prepare and waits for its prepared signal.
  quint64 prepareAndWait(const QString &reply) {
    // The spy must exist before prepare is called. A timeout, or a last signal for some other
    // ticket, gives 0, and the caller then sees the failure when it checks the ticket or the
    // result of apply.
    QSignalSpy spy(&snapshots, &DeviceListSnapshot::prepared);
    const quint64 ticket = snapshots.prepare(reply);
    if (!spy.wait(10000))
      return 0;
    return spy.constLast().at(0).toULongLong() == ticket ? ticket : 0;
  }

  QStringList takeSignals() {
    // The order is always list, tree, authorisation, and expected logs are written that way.
    // Taking also empties the logs, so a call whose result is ignored marks the start of a new
    // observation.
    return listLog.take() + treeLog.take() + authLog.take();
  }
};

}  // namespace

class DeviceListSnapshotTest : public QObject {
  Q_OBJECT

private slots:
  void applyFillsAllModels();
  void onlyNewestTicketApplies();
  void invalidateDropsRunningParse();
  void discardAndDestroyedModel();
  // Qt Test finds this slot by its name: the function name plus _data supplies the rows, so the
  // two must be renamed together.
  void badRepliesLeaveModelsAlone_data();
  void badRepliesLeaveModelsAlone();
  void emptyDataClearsModels();
  void groupWithoutPhones();
  void authorisationGroups();
  void choiceOrderAndEntries();
  void unchangedRefreshEmitsNothing();
  void groupsComeOnlyWhenTheyChanged();
  void destroyedWhileParsing();
};

void DeviceListSnapshotTest::applyFillsAllModels() {
  Models m;
  // The current user is 99 while phone A is authorised to 7. As the ids differ, A gets an
  // authorisation group; a phone authorised to the current user gets none, as authorisationGroups
  // shows.
  m.snapshots.setUserIdSource([] { return QVariant("99"); });
  const QString reply = F::reply({F::group(11, "Office", {F::pad("A", 1, {{"authorizedUserId", 7}}), F::pad("B", 2)})});
  const quint64 ticket = m.prepareAndWait(reply);
  QVERIFY(ticket > 0);
  const QVariantMap result = m.snapshots.apply(ticket);
  QCOMPARE(result.value("applied"), QVariant(true));
  QCOMPARE(result.value("count"), QVariant(qint64(2)));
  QCOMPARE(result.value("workerPreparation"), QVariant(true));
  QCOMPARE(result.value("runningCount"), QVariant(qint64(2)));
  QCOMPARE(m.snapshots.runningPods(), QStringList({"A", "B"}));
  QVERIFY(m.snapshots.isRunning("B"));
  QVERIFY(!m.snapshots.isRunning("C"));
  QCOMPARE(result.value("initializingCount"), QVariant(0));
  // A QVariantMap lists its keys sorted, so the expected names are alphabetical. A key added to or
  // dropped from the result fails here.
  QCOMPARE(QStringList(result.keys()),
           QStringList({"applied", "applyMs", "choices", "choicesChanged", "count", "groups", "groupsChanged",
                        "initializingCount", "preparationMs", "runningCount", "workerPreparation"}));
  const QVariantList groups = result.value("groups").toList();
  QCOMPARE(groups.size(), 1);
  // The groups in the result describe only the groups; the phones are left out and reach the
  // interface through the models.
  QVERIFY(!groups.at(0).toMap().contains("userPads"));
  QCOMPARE(groups.at(0).toMap().value("groupName"), QVariant("Office"));

  QCOMPARE(m.list.size(), 2);
  QCOMPARE(m.list.get("A", "groupId"), QVariant(qint64(11)));
  // The same phone carries refresh as true in the list but as false in the tree.
  QCOMPARE(m.list.get("A", "refresh"), QVariant(true));
  QCOMPARE(m.tree.rowCount(), 1);
  QCOMPARE(m.tree.rowCount(m.tree.index(0, 0)), 2);
  QCOMPARE(m.tree.index(0, 0, m.tree.index(0, 0)).data(DeviceRole::Refresh), QVariant(false));
  QCOMPARE(m.auth.rowCount(), 1);
  // In the authorisation model the user id takes the place of the group id, for the group and for
  // the phone below it: A shows 7 here and 11 in the list.
  QCOMPARE(m.auth.index(0, 0).data(DeviceRole::GroupId), QVariant(qint64(7)));
  QCOMPARE(m.auth.index(0, 0, m.auth.index(0, 0)).data(DeviceRole::GroupId), QVariant(qint64(7)));
}

void DeviceListSnapshotTest::onlyNewestTicketApplies() {
  Models m;
  QSignalSpy spy(&m.snapshots, &DeviceListSnapshot::prepared);
  // The second prepare overtakes the first before the event loop has run, so the first ticket is
  // stale by the time its parse could be reported.
  const quint64 first = m.snapshots.prepare(twoGroups());
  const quint64 second = m.snapshots.prepare(twoGroups());
  QCOMPARE(second, first + 1);
  QVERIFY(spy.wait(10000));
  // Parses run one after the other, so the first has finished by now too.
  QCoreApplication::processEvents();
  // The overtaken parse sends no signal at all, not even one with an error code.
  QCOMPARE(spy.size(), 1);
  QCOMPARE(spy.at(0).at(0).toULongLong(), second);
  QCOMPARE(spy.at(0).at(1).toInt(), 200);
  QCOMPARE(m.snapshots.apply(first).value("applied"), QVariant(false));
  QCOMPARE(m.snapshots.apply(second).value("applied"), QVariant(true));
  // A ticket works once. The refused answer holds nothing but applied, so callers cannot count on
  // the other keys being there.
  QCOMPARE(m.snapshots.apply(second), QVariantMap({{"applied", false}}));
  QCOMPARE(m.list.size(), 3);
}

void DeviceListSnapshotTest::invalidateDropsRunningParse() {
  Models m;
  QSignalSpy spy(&m.snapshots, &DeviceListSnapshot::prepared);
  const quint64 first = m.snapshots.prepare(F::generated(3000, 10));
  m.snapshots.invalidate();
  const quint64 next = m.snapshots.prepare(twoGroups());
  // invalidate uses up a ticket number as well: with first as 1, it takes 2 and the next prepare
  // returns 3.
  QCOMPARE(next, first + 2);
  QVERIFY(spy.wait(10000));
  QCoreApplication::processEvents();
  QCOMPARE(spy.size(), 1);
  QCOMPARE(spy.at(0).at(0).toULongLong(), next);
  QCOMPARE(m.snapshots.apply(first).value("applied"), QVariant(false));

  // A held result is dropped too: invalidate after prepared.
  m.snapshots.invalidate();
  QCOMPARE(m.snapshots.apply(next).value("applied"), QVariant(false));
  // The recorders have been attached since the models were built, so this covers both dropped
  // tickets.
  QVERIFY(m.takeSignals().isEmpty());
}

void DeviceListSnapshotTest::discardAndDestroyedModel() {
  Models m;
  const quint64 ticket = m.prepareAndWait(twoGroups());
  // Discarding a ticket that was not handed out has to be harmless; the next line then drops the
  // real one.
  m.snapshots.discard(ticket + 5);
  m.snapshots.discard(ticket);
  QCOMPARE(m.snapshots.apply(ticket).value("applied"), QVariant(false));

  // Created on the heap so that it can be deleted while a finished snapshot is still held.
  auto *list = new DeviceListModel;
  TreeModel tree;
  AuthTreeModel auth;
  DeviceListSnapshot snapshots(list, &tree, &auth);
  QSignalSpy spy(&snapshots, &DeviceListSnapshot::prepared);
  const quint64 held = snapshots.prepare(twoGroups());
  QVERIFY(spy.wait(10000));
  delete list;
  ModelSignalRecorder treeLog(&tree);
  // With one of the three models gone, apply has to refuse as a whole and not fill the ones that
  // remain.
  QCOMPARE(snapshots.apply(held).value("applied"), QVariant(false));
  QVERIFY(treeLog.take().isEmpty());
}

void DeviceListSnapshotTest::badRepliesLeaveModelsAlone_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("message");

  // A whole-number code other than 200 is passed on as it is. Everything else that makes a reply
  // unusable is reported as -1, including a reply with code 200 whose data is malformed.
  QTest::newRow("not JSON") << "<html>502</html>" << -1 << kDefaultMessage;
  QTest::newRow("truncated") << twoGroups().left(40) << -1 << kDefaultMessage;
  QTest::newRow("array document") << "[1,2]" << -1 << kDefaultMessage;
  QTest::newRow("code 500") << R"({"code":500,"msg":"busy","data":[]})" << 500 << "busy";
  QTest::newRow("code missing") << R"({"msg":"x","data":[]})" << -1 << "x";
  // A code must be a JSON number: the text "200" does not count, and in the next row 200.5 is not
  // cut down to 200.
  QTest::newRow("code text") << R"({"code":"200","data":[]})" << -1 << kDefaultMessage;
  QTest::newRow("code fraction") << R"({"code":200.5,"data":[]})" << -1 << kDefaultMessage;
  QTest::newRow("msg not text") << R"({"code":401,"msg":5})" << 401 << kDefaultMessage;
  QTest::newRow("data object") << R"({"code":200,"msg":"ok","data":{}})" << -1 << "ok";
  QTest::newRow("data missing") << R"({"code":200,"msg":"ok"})" << -1 << "ok";
  // The first group is fine, yet a single bad entry refuses the whole reply; the last row shows
  // the same for phones.
  QTest::newRow("group not object") << R"({"code":200,"msg":"ok","data":[{"groupId":1,"userPads":[]},7]})" << -1
                                    << "ok";
  QTest::newRow("pad not object")
      << R"({"code":200,"msg":"ok","data":[{"groupId":1,"userPads":[{"padCode":"Q"},"x"]}]})" << -1 << "ok";
}

void DeviceListSnapshotTest::badRepliesLeaveModelsAlone() {
  QFETCH(QString, reply);
  QFETCH(int, code);
  QFETCH(QString, message);
  Models m;
  // The check is set while the tree is still empty. It then has to last through the good reply and
  // the bad one, which the final line verifies.
  m.tree.checkDevice(1, true);
  QVERIFY(m.snapshots.apply(m.prepareAndWait(twoGroups())).value("applied").toBool());
  // Drops the signals of the first fill, so that whatever is found later belongs to the bad reply.
  m.takeSignals();

  QSignalSpy spy(&m.snapshots, &DeviceListSnapshot::prepared);
  const quint64 ticket = m.snapshots.prepare(reply);
  QVERIFY(spy.wait(10000));
  QCOMPARE(spy.at(0).at(1).toInt(), code);
  QCOMPARE(spy.at(0).at(2).toString(), message);
  QCOMPARE(m.snapshots.apply(ticket).value("applied"), QVariant(false));
  QVERIFY(m.takeSignals().isEmpty());
  QCOMPARE(m.list.size(), 3);
  QCOMPARE(m.tree.rowCount(), 2);
  QVERIFY(m.tree.isDeviceChecked(1));
}

void DeviceListSnapshotTest::emptyDataClearsModels() {
  Models m;
  QVERIFY(m.snapshots.apply(m.prepareAndWait(twoGroups())).value("applied").toBool());
  // An empty data array is a valid answer meaning no devices, so it clears the models, whereas
  // missing or malformed data leaves them alone.
  const quint64 ticket = m.prepareAndWait(F::reply({}));
  const QVariantMap result = m.snapshots.apply(ticket);
  QCOMPARE(result.value("count"), QVariant(qint64(0)));
  QVERIFY(result.value("groups").toList().isEmpty());
  const QVariantMap choices = result.value("choices").toMap();
  // All the choices are present even without devices: eight lists and the hasTimed flag. The
  // interface can read each of them without testing for it first.
  QCOMPARE(choices.size(), 9);
  QCOMPARE(choices.value("hasTimed"), QVariant(false));
  for (const QString &key : choices.keys()) {
    if (key != "hasTimed")
      QVERIFY2(choices.value(key).toList().isEmpty(), qPrintable(key));
  }
  QCOMPARE(m.list.size(), 0);
  QCOMPARE(m.tree.rowCount(), 0);
  QCOMPARE(m.auth.rowCount(), 0);
}

void DeviceListSnapshotTest::groupWithoutPhones() {
  const SnapshotPtr s = parseHere(F::reply({F::group(5, "Empty", {}), F::group(6, "Full", {F::pad("A", 1)})}));
  QCOMPARE(s->code, 200);
  QVERIFY(!s->workerPreparation);
  QCOMPARE(s->groupMaps.size(), 2);
  QCOMPARE(s->groups.size(), 2);
  // The contains check is needed because value also returns an empty list for a key that is
  // absent.
  QVERIFY(s->groupDevices.contains(5));
  QVERIFY(s->groupDevices.value(5).isEmpty());
  // The group stays in the snapshot, but only groups holding phones are offered as a choice.
  QCOMPARE(values(s->choices.value("groups").toList()), QStringList{"6"});
  QCOMPARE(values(s->choices.value("groups").toList(), "label"), QStringList{"Full"});
  // A group without an id leaves its phones without one.
  const SnapshotPtr noId = parseHere(
      R"({"code":200,"data":[{"groupName":"G","userPads":[{"padCode":"A","groupId":9}]}]})");
  // The phone's own groupId of 9 is ignored, since the id comes from the surrounding group. With
  // none there, the phone reports -1 and the group itself 0.
  QCOMPARE(noId->devices.at(0).groupId, -1);
  QCOMPARE(noId->groups.at(0).groupId, 0);
}

void DeviceListSnapshotTest::authorisationGroups() {
  const QString reply = F::reply({F::group(
      1, "G",
      {F::pad("A", 1, {{"authorizedUserId", 7}, {"authorizedMobilePhone", "seven@x"}}),
       F::pad("B", 2, {{"authorizedUserId", 9}, {"authorizedMobilePhone", "nine@x"}}),
       F::pad("C", 3, {{"authorizedUserId", 7}, {"authorizedMobilePhone", "other@x"}}),
       F::pad("D", 4, {{"authorizedUserId", 42}}), F::pad("E", 5, {{"authorizedUserId", 0}})})});
  // User 42 is the current user, so D forms no group, and neither does E with id 0. That leaves 7
  // with A and C, and 9 with B.
  const SnapshotPtr s = parseHere(reply, 42);
  QCOMPARE(s->authGroups.size(), 2);
  QCOMPARE(s->authGroups.at(0).groupId, 7);
  // A and C give different names for user 7; the first phone met decides.
  QCOMPARE(s->authGroups.at(0).groupName, "seven@x");
  QCOMPARE(s->authGroups.at(0).groupPadCount, 2);
  QCOMPARE(s->authGroups.at(1).groupId, 9);
  QCOMPARE(s->authGroups.at(1).groupPadCount, 1);
  QCOMPARE(s->authDevices.value(7).at(1).padCode, "C");
  QCOMPARE(s->authDevices.value(7).at(1).groupId, 7);
  QVERIFY(!s->authDevices.value(7).at(1).refresh);
  // The group list keeps the phone under its own group.
  QCOMPARE(s->groupDevices.value(1).at(0).groupId, 1);
}

void DeviceListSnapshotTest::choiceOrderAndEntries() {
  const QString reply = F::reply({F::group(
      1, "G",
      {F::pad("A", 1, {{"supplierType", "10"}, {"cvmStatus", 0}, {"custom", "1"}, {"configName", ""}}),
       F::pad("B", 2, {{"supplierType", "9"}, {"countryCode", ""}, {"imageVersion", 0}, {"configName", " Mate "}}),
       F::pad("C", 3, {{"supplierType", "abc"}, {"countryCode", "US"}, {"crvCountryMsg", ""}}),
       F::pad("D", 4, {{"supplierType", "007"}, {"goodMonthName", false}}),
       F::pad("E", 5, {{"supplierType", "-1"}, {"imageVersion", "10"}}), F::pad("F", 6, {{"supplierType", ""}}),
       F::pad("G", 7, {{"supplierType", "6"}, {"cvmStatus", QJsonValue::Null}})})});
  const SnapshotPtr s = parseHere(reply);
  const QVariantMap c = s->choices;
  // Plain whole numbers come first in numeric order, and the rest follow as they were met. So 10,
  // 9, abc, 007, -1, 6 becomes 6, 9, 10, abc, 007, -1: the leading zero and the minus sign make
  // the last two count as text. The empty type of F adds no entry.
  QCOMPARE(values(c.value("types").toList()), QStringList({"6", "9", "10", "abc", "007", "-1"}));
  QCOMPARE(values(c.value("cvmStatuses").toList()), QStringList({"0", "100"}));
  // The helper compares text only, so the number type is checked separately.
  QCOMPARE(c.value("cvmStatuses").toList().at(0).toMap().value("value").metaType(), QMetaType::fromType<int>());
  QCOMPARE(values(c.value("imageVersions").toList()), QStringList({"3", "10"}));
  QCOMPARE(values(c.value("countries").toList()), QStringList({"SG", "US"}));
  // US comes with an empty country name, so its label falls back to the code.
  QCOMPARE(values(c.value("countries").toList(), "label"), QStringList({"Singapore", "US"}));
  QCOMPARE(values(c.value("models").toList()), QStringList({"__custom_real_machine__", " Mate ", "Pixel"}));
  // Only the label is trimmed; the value keeps the spaces of " Mate ", so it still equals what the
  // device carries.
  QCOMPARE(values(c.value("models").toList(), "label"), QStringList({"__custom_real_machine__", "Mate", "Pixel"}));
  QCOMPARE(c.value("models").toList().at(0).toMap().value("custom"), QVariant(true));
  QCOMPARE(values(c.value("androidVersions").toList()), QStringList({"Android 12"}));
  QCOMPARE(values(c.value("authStatuses").toList()), QStringList({"unauthorized"}));
  QCOMPARE(c.value("hasTimed"), QVariant(true));
}

void DeviceListSnapshotTest::unchangedRefreshEmitsNothing() {
  Models m;
  QVERIFY(m.snapshots.apply(m.prepareAndWait(twoGroups())).value("applied").toBool());
  m.takeSignals();
  QVERIFY(m.snapshots.apply(m.prepareAndWait(twoGroups())).value("applied").toBool());
  // Applying equal data must not reset or touch rows, which would disturb the views for nothing.
  QVERIFY(m.takeSignals().isEmpty());

  // One renamed phone: one row change in the list and in the tree, no reset.
  const QString renamed = F::reply({F::group(11, "Office", {F::pad("A", 1), F::pad("B", 2, {{"status", 2}, {"padName", "New"}})}),
                                    F::group(12, "Lab", {F::pad("C", 3, {{"cvmStatus", 119}})})});
  QVERIFY(m.snapshots.apply(m.prepareAndWait(renamed)).value("applied").toBool());
  // Each entry gives the row range and the changed roles. B is row 1 in the list, and row 1 below
  // group row 0 in the tree, hence the 0/ in front.
  QCOMPARE(m.takeSignals(), QStringList({"changed 1-1 [271]", "changed 0/1-1 [271,258]"}));
}

// The groups go to the interface after a whole apply and after a refresh that changed them,
// never after one that changed only phones.
void DeviceListSnapshotTest::groupsComeOnlyWhenTheyChanged() {
  const QString relabelled = F::reply({F::group(11, "Office 2", {F::pad("A", 1), F::pad("B", 2, {{"status", 2}})}),
                                       F::group(12, "Lab", {F::pad("C", 3, {{"cvmStatus", 119}})})});
  const QString renamedPhone = F::reply({F::group(11, "Office 2", {F::pad("A", 1, {{"padName", "New"}}), F::pad("B", 2, {{"status", 2}})}),
                                         F::group(12, "Lab", {F::pad("C", 3, {{"cvmStatus", 119}})})});
  struct Step {
    const char *what;
    QString reply;
    bool clearFirst;
    QString groupNames;  // empty: no groups in the answer
  };
  // The steps share one set of models, and each is judged against what the step before it left, so
  // their order is part of the test.
  const QList<Step> steps{{"the first list", twoGroups(), false, "Office,Lab"},
                          {"the same list again", twoGroups(), false, ""},
                          {"a group renamed", relabelled, false, "Office 2,Lab"},
                          {"only a phone renamed", renamedPhone, false, ""},
                          {"the same list into cleared models", renamedPhone, true, "Office 2,Lab"}};
  Models m;
  for (const Step &step : steps) {
    if (step.clearFirst) {
      m.list.clearAllData();
      m.tree.clearAllData();
      m.auth.clearAllData();
    }
    const QVariantMap result = m.snapshots.apply(m.prepareAndWait(step.reply));
    QVERIFY2(result.value("applied").toBool(), step.what);
    QStringList names;
    for (const QVariant &group : result.value("groups").toList()) names.append(group.toMap().value("groupName").toString());
    // An empty groupNames sets both expectations at once: groupsChanged is false and no groups are
    // returned.
    QVERIFY2(result.value("groupsChanged").toBool() == !step.groupNames.isEmpty() && names.join(',') == step.groupNames,
             qPrintable(QString("%1: groupsChanged %2, groups [%3], expected [%4]")
                            .arg(step.what, result.value("groupsChanged").toString(), names.join(','), step.groupNames)));
  }
}

void DeviceListSnapshotTest::destroyedWhileParsing() {
  DeviceListModel list;
  TreeModel tree;
  AuthTreeModel auth;
  bool signalled = false;
  {
    // The inner block destroys the snapshots while the models and the flag captured by the lambda
    // are still alive.
    DeviceListSnapshot snapshots(&list, &tree, &auth);
    QObject::connect(&snapshots, &DeviceListSnapshot::prepared, [&signalled] { signalled = true; });
    snapshots.prepare(F::generated(3000, 10));
    snapshots.prepare(twoGroups());
  }
  // The destructor waited for the parses; their completions died with it.
  QCoreApplication::processEvents();
  QVERIFY(!signalled);
  QCOMPARE(list.size(), 0);
}

// The guiless main creates a QCoreApplication, which provides the event loop the spies wait in.
QTEST_GUILESS_MAIN(DeviceListSnapshotTest)
#include "DeviceListSnapshotTest.moc"
