// A refresh of the same phones is applied from the worker's diff against the
// list applied before; it must give exactly the signals the full comparison
// on the user-interface thread gives.
#include "AuthTreeModel.h"
#include "DeviceListModel.h"
#include "DeviceListSnapshot.h"
#include "DeviceReplyFactory.h"
#include "ModelSignalRecorder.h"
#include "TreeModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

using F = DeviceReplyFactory;
using Edit = std::function<void(DeviceListModel &, TreeModel &)>;

// The base list and the lists compared with it are read for this user. Reading for another one
// gives no diff, as the "another user" case shows.
constexpr int kUserId = 7;

// Makes a phone granted to user 90. Fields in extra are inserted last and so replace the preset
// ones of the same name.
QJsonObject granted(const QString &code, int id, const QJsonObject &extra = {}) {
  QJsonObject fields{{"authorizedUserId", 90}, {"authorizedMobilePhone", "138****0000"},
                     {"authorizeStatus", "authorized"}};
  for (auto it = extra.begin(); it != extra.end(); ++it)
    fields.insert(it.key(), it.value());
  return F::pad(code, id, fields);
}

// Office: A, B (granted to user 90), C; Lab: D. `edits` replaces fields of one phone.
QString reply(const QString &editedCode = {}, const QJsonObject &edits = {},
              const QStringList &dropKeys = {}) {
  // Edits go in before keys are dropped, so a key named in both ends up missing. Both apply only
  // to the phone whose code matches; with the default empty code the base list comes out
  // unchanged.
  auto pad = [&](const QString &code, int id, bool isGranted) {
    QJsonObject object = isGranted ? granted(code, id) : F::pad(code, id);
    if (code == editedCode) {
      for (auto it = edits.begin(); it != edits.end(); ++it)
        object.insert(it.key(), it.value());
      for (const QString &key : dropKeys)
        object.remove(key);
    }
    return object;
  };
  return F::reply({F::group(11, "Office", {pad("A", 1, false), pad("B", 2, true), pad("C", 3, false)}),
                   F::group(12, "Lab", {pad("D", 4, false)})});
}

// One complete set of models behind one snapshot object, with a recorder on each model. The models
// are declared first because the snapshot object and the recorders take pointers to them, and
// members are destroyed in reverse order.
struct Models {
  DeviceListModel list;
  TreeModel tree;
  AuthTreeModel auth;
  DeviceListSnapshot snapshots{&list, &tree, &auth};
  ModelSignalRecorder listLog{&list};
  ModelSignalRecorder treeLog{&tree};
  ModelSignalRecorder authLog{&auth};

  Models() {
    snapshots.setUserIdSource([] { return kUserId; });
    // The list's own signals go into the same log as its row changes, so a comparison also covers
    // the order between the two kinds.
    QObject::connect(&list, &DeviceListModel::sessionTokenScopeChanged, &list,
                     [this](const QStringList &in, const QStringList &out) {
                       listLog.add("scope +" + in.join(',') + " -" + out.join(','));
                     });
    QObject::connect(&list, &DeviceListModel::rtcRoutesChanged, &list,
                     [this](const QStringList &codes) { listLog.add("routes " + codes.join(',')); });
    QObject::connect(&list, &DeviceListModel::devicesAdded, &list,
                     [this](int n) { listLog.add(QString("added %1").arg(n)); });
    QObject::connect(&list, &DeviceListModel::devicesRemoved, &list,
                     [this](int n) { listLog.add(QString("gone %1").arg(n)); });
  }

  // Returns empty text on success and a reason otherwise, so that a failed QCOMPARE against
  // QString() prints what went wrong.
  QString apply(const QString &text) {
    // The spy has to exist before prepare() is called, or the signal could be missed. The wait
    // runs the event loop, and the ticket then tells apply() which prepared list to use.
    QSignalSpy spy(&snapshots, &DeviceListSnapshot::prepared);
    const quint64 ticket = snapshots.prepare(text);
    if (!spy.wait(10000))
      return "no prepared signal";
    const QVariantMap result = snapshots.apply(ticket);
    return result.value("applied").toBool() ? QString() : "not applied";
  }

  // The bars between the three logs keep a signal of one model from passing as a signal of
  // another. Taking also empties the logs, so the next call returns only what came later.
  QStringList takeSignals() {
    return listLog.take() + QStringList{"|"} + treeLog.take() + QStringList{"|"} + authLog.take();
  }

  // One line for each code in the form code:name/status/streamType/refresh. E is in the list only
  // after the "phone added" case, and is asked for in the other cases too.
  QStringList state() {
    QStringList rows;
    for (const QString &code : QStringList{"A", "B", "C", "D", "E"}) {
      const QVariantMap map = list.getDeviceMap(code);
      rows.append(code + ":" + map.value("padName").toString() + "/" + map.value("status").toString() +
                  "/" + map.value("streamType").toString() + "/" + map.value("refresh").toString());
    }
    return rows;
  }
};

}  // namespace

class DeviceListDiffTest : public QObject {
  Q_OBJECT

private slots:
  void sameSignalsAsFullComparison_data();
  void sameSignalsAsFullComparison();
  void diffOnlyForListsOfTheSameShape_data();
  void diffOnlyForListsOfTheSameShape();
};

// next is the list applied after the base list, edit is a local change made between the two, and
// sameShape tells whether a diff against the base is expected.
void DeviceListDiffTest::sameSignalsAsFullComparison_data() {
  QTest::addColumn<QString>("next");
  QTest::addColumn<Edit>("edit");
  QTest::addColumn<bool>("sameShape");
  const Edit none = [](DeviceListModel &, TreeModel &) {};

  QTest::newRow("unchanged") << reply() << none << true;
  QTest::newRow("renamed (sort role)") << reply("C", {{"padName", "Zed"}}) << none << true;
  QTest::newRow("leaves the token scope") << reply("A", {{"status", 2}}) << none << true;
  QTest::newRow("other route") << reply("D", {{"streamType", 3}}) << none << true;
  // Drops the status key altogether, which takes the defaults for a missing field instead of a
  // changed value.
  QTest::newRow("status key missing") << reply("A", {{"padName", "x"}}, {"status"}) << none << true;
  QTest::newRow("stops running") << reply("A", {{"cvmStatus", 110}}) << none << true;
  QTest::newRow("granted phone remarked") << reply("B", {{"remark", "note"}}) << none << true;
  QTest::newRow("field without a role") << reply("A", {{"someNewKey", 5}}) << none << true;
  QTest::newRow("only the screenshot") << reply("A", {{"screenshotLink", "https://s.invalid/x"}})
                                       << none << true;
  QTest::newRow("ticks survive") << reply("A", {{"padName", "x"}})
                                 << Edit([](DeviceListModel &list, TreeModel &tree) {
                                      // The tick is set in both models, by code in the list and by
                                      // equipment id in the tree, and both ids mean phone A.
                                      list.set("A", "checked", true);
                                      tree.checkDevice(1, true);
                                    })
                                 << true;
  // Local changes since the last list: the diff is there, but only the full
  // comparison puts them right, so it must be the one used.
  QTest::newRow("renamed locally") << reply()
                                   << Edit([](DeviceListModel &list, TreeModel &) {
                                        // The next list equals the base list, so the diff names no
                                        // changed phone, although C now differs from both.
                                        list.updateDeviceData("C", {{"padName", "Local"}});
                                      })
                                   << true;
  QTest::newRow("tree edited locally") << reply()
                                       << Edit([](DeviceListModel &, TreeModel &tree) {
                                            tree.setData(tree.index(0, 0, tree.index(0, 0)), "Local",
                                                         DeviceRole::PadName);
                                          })
                                       << true;
  // Another shape: additions, removals, rebuilds.
  QTest::newRow("phone added") << F::reply({F::group(11, "Office", {F::pad("A", 1), granted("B", 2),
                                                                    F::pad("C", 3), F::pad("E", 5)}),
                                            F::group(12, "Lab", {F::pad("D", 4)})})
                               << none << false;
  QTest::newRow("phone moved") << F::reply({F::group(11, "Office", {F::pad("A", 1), granted("B", 2)}),
                                            F::group(12, "Lab", {F::pad("D", 4), F::pad("C", 3)})})
                               << none << false;
  QTest::newRow("group renamed") << F::reply({F::group(11, "Home", {F::pad("A", 1), granted("B", 2),
                                                                    F::pad("C", 3)}),
                                              F::group(12, "Lab", {F::pad("D", 4)})})
                                 << none << false;
  // The same phones stay in the same groups, but a user id of 0 takes B out of the tree of granted
  // phones, and that alone rules out a diff.
  QTest::newRow("grant withdrawn") << reply("B", {{"authorizedUserId", 0}}) << none << false;
}

// Each case runs twice: once as a refresh after the base list, once after the
// base list with the diff's base dropped, which forces the full comparison.
void DeviceListDiffTest::sameSignalsAsFullComparison() {
  QFETCH(QString, next);
  QFETCH(Edit, edit);
  QFETCH(bool, sameShape);

  // Parses both lists directly, without models, to confirm that the case takes the path it is
  // meant to test. Otherwise a diff that is never valid would let both sides run the full
  // comparison and agree.
  auto base = DeviceListSnapshot::parse(reply(), nullptr, kUserId);
  auto parsed = DeviceListSnapshot::parse(next, nullptr, kUserId, base->layout.get());
  QCOMPARE(parsed->diff.valid, sameShape);

  Models incremental, full;
  for (Models *models : {&incremental, &full}) {
    // Both sets start from the same list and the same local edit. The signals of this preparation
    // are thrown away, so only those of the refresh are compared.
    QCOMPARE(models->apply(reply()), QString());
    edit(models->list, models->tree);
    models->takeSignals();
  }
  // Must come after the base list is applied, as that is what sets the base for the next diff.
  full.snapshots.invalidate();
  QCOMPARE(incremental.apply(next), QString());
  QCOMPARE(full.apply(next), QString());
  QCOMPARE(incremental.takeSignals(), full.takeSignals());
  QCOMPARE(incremental.state(), full.state());
  // Equipment id 1 is phone A, the one ticked in the "ticks survive" case.
  QCOMPARE(incremental.tree.isDeviceChecked(1), full.tree.isDeviceChecked(1));

  // And the refresh after it still agrees.
  QCOMPARE(incremental.apply(reply()), QString());
  QCOMPARE(full.apply(reply()), QString());
  QCOMPARE(incremental.takeSignals(), full.takeSignals());
  QCOMPARE(incremental.state(), full.state());
}

void DeviceListDiffTest::diffOnlyForListsOfTheSameShape_data() {
  QTest::addColumn<QString>("next");
  QTest::addColumn<int>("userId");
  QTest::addColumn<QList<int>>("changed");  // empty with -1: no diff

  QTest::newRow("same list") << reply() << kUserId << QList<int>{};
  // Changed phones are given by position counted from zero, and C is the third phone, hence 2.
  QTest::newRow("one phone") << reply("C", {{"padName", "Zed"}}) << kUserId << QList<int>{2};
  // The text is the same, but it is read for user 90, to whom B is granted, so the layout made for
  // user 7 no longer serves.
  QTest::newRow("another user") << reply() << 90 << QList<int>{-1};
  // With the code A on two phones, a code no longer points to a single entry, so no diff is made.
  // A repeated group id has the same effect in the next case.
  QTest::newRow("phone code twice")
      << F::reply({F::group(11, "Office", {F::pad("A", 1), granted("B", 2), F::pad("A", 3)}),
                   F::group(12, "Lab", {F::pad("D", 4)})})
      << kUserId << QList<int>{-1};
  QTest::newRow("group id twice")
      << F::reply({F::group(11, "Office", {F::pad("A", 1), granted("B", 2), F::pad("C", 3)}),
                   F::group(11, "Lab", {F::pad("D", 4)})})
      << kUserId << QList<int>{-1};
  // The code stays A while the equipment id goes from 1 to 9. Both identify a phone, so this
  // counts as another shape and not as a changed field.
  QTest::newRow("other equipment id") << reply("A", {{"equipmentId", 9}}) << kUserId << QList<int>{-1};
}

void DeviceListDiffTest::diffOnlyForListsOfTheSameShape() {
  QFETCH(QString, next);
  QFETCH(int, userId);
  QFETCH(QList<int>, changed);
  // The layout is passed as a plain pointer, so base has to stay alive while the second list is
  // parsed.
  auto base = DeviceListSnapshot::parse(reply(), nullptr, kUserId);
  auto parsed = DeviceListSnapshot::parse(next, nullptr, userId, base->layout.get());
  const bool expectDiff = changed != QList<int>{-1};
  QCOMPARE(parsed->diff.valid, expectDiff);
  // The list of changed phones is checked only where a valid diff is expected.
  if (expectDiff)
    QCOMPARE(parsed->diff.changedDevices, changed);
}

QTEST_GUILESS_MAIN(DeviceListDiffTest)
#include "DeviceListDiffTest.moc"
