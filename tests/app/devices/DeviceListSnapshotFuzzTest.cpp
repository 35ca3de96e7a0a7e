/*
 * Feeds a DeviceListSnapshot thousands of damaged device replies and checks that each one is
 * either applied or leaves the list, tree and authorisation models as they were. Every round
 * damages a reply, hands it to prepare, waits for the prepared signal and then calls apply with
 * the ticket. The models live through all rounds, so each reply meets whatever the last applied
 * one left behind. Fingerprints and signal logs taken around a round show whether a refused reply
 * touched anything.
 */
#include "AuthTreeModel.h"
#include "DeviceListModel.h"
#include "DeviceListSnapshot.h"
#include "DeviceReplyFactory.h"
#include "ModelSignalRecorder.h"
#include "TreeModel.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

using F = DeviceReplyFactory;

QJsonValue randomValue(QRandomGenerator &rng) {
  switch (rng.bounded(9)) {
  case 0: return QJsonValue::Null;
  case 1: return rng.bounded(2) == 1;
  case 2: return int(rng.bounded(400)) - 100;
  case 3: return rng.generateDouble() * 1e12;
  case 4: return QStringLiteral("x%1").arg(rng.bounded(5));
  case 5: return QString();
  case 6: return QJsonArray{1, "a", QJsonObject{}};
  case 7: return QJsonObject{{"padCode", "Z"}};
  default: return QJsonValue(QString::number(rng.bounded(300)));
  }
}

// Replaces, removes or adds one value somewhere in the tree of a JSON value.
void mutate(QJsonValue &value, QRandomGenerator &rng, int depth) {
  // Containers come out of a QJsonValue as copies, so every changed child has to be inserted again
  // on the way back up. The depth limit still reaches phone fields: document 0, data array 1,
  // group 2, userPads 3, phone 4, where a field is removed or replaced but not entered.
  if (value.isObject()) {
    QJsonObject object = value.toObject();
    const QStringList keys = object.keys();
    // An empty object has no key to pick, so it can only grow.
    if (keys.isEmpty() || rng.bounded(8) == 0) {
      object.insert(QStringLiteral("k%1").arg(rng.bounded(3)), randomValue(rng));
    } else {
      const QString key = keys.at(int(rng.bounded(qsizetype(keys.size()))));
      QJsonValue child = object.value(key);
      const int action = int(rng.bounded(6));
      if (action == 0)
        object.remove(key);
      else if (action == 1 || depth > 3 || (!child.isObject() && !child.isArray()))
        object.insert(key, randomValue(rng));
      else {
        mutate(child, rng, depth + 1);
        object.insert(key, child);
      }
    }
    value = object;
  } else if (value.isArray()) {
    QJsonArray array = value.toArray();
    if (array.isEmpty() || rng.bounded(6) == 0) {
      array.append(randomValue(rng));
    } else {
      const int i = int(rng.bounded(qsizetype(array.size())));
      QJsonValue child = array.at(i);
      if (rng.bounded(5) == 0 || depth > 3)
        array.replace(i, randomValue(rng));
      else {
        mutate(child, rng, depth + 1);
        array.replace(i, child);
      }
    }
    value = array;
  } else {
    value = randomValue(rng);
  }
}

// Damages the text itself, so the result is often no longer JSON. The text must not be empty,
// because positions are drawn below its size; for the same reason the cut in case 0 drops at least
// one character.
QString byteMutation(QString text, QRandomGenerator &rng) {
  switch (rng.bounded(4)) {
  case 0: return text.left(int(rng.bounded(qsizetype(text.size()))));
  case 1: text[int(rng.bounded(qsizetype(text.size())))] = QChar(char16_t(rng.bounded(0x80)));
    return text;
  case 2: return text.insert(int(rng.bounded(qsizetype(text.size()))), QStringLiteral("\",{[]}:"));
  default: return text.replace(QLatin1Char('"'), QString(), Qt::CaseSensitive).left(500);
  }
}

// Flattens the list's device maps and the tree's group and phone names into one comparable text.
// The authorisation model is not included; the test follows it through its signal log.
QString fingerprint(const DeviceListModel &list, const TreeModel &tree) {
  QStringList parts;
  for (int row = 0; row < list.rowCount(); ++row) {
    const QString code = list.index(row, 0).data(DeviceRole::PadCode).toString();
    parts.append(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(list.getDeviceMap(code))).toJson()));
  }
  for (int g = 0; g < tree.rowCount(); ++g) {
    const QModelIndex group = tree.index(g, 0);
    parts.append(group.data(DeviceRole::GroupName).toString());
    for (int d = 0; d < tree.rowCount(group); ++d)
      parts.append(tree.index(d, 0, group).data(DeviceRole::PadName).toString());
  }
  return parts.join('|');
}

}  // namespace

class DeviceListSnapshotFuzzTest : public QObject {
  Q_OBJECT

private slots:
  void mutatedRepliesNeverHalfApply();
};

void DeviceListSnapshotFuzzTest::mutatedRepliesNeverHalfApply() {
  DeviceListModel list;
  TreeModel tree;
  AuthTreeModel auth;
  // The testers check the rules of the item model on every change and report a breach as a test
  // failure.
  QAbstractItemModelTester listTester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QAbstractItemModelTester treeTester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
  QAbstractItemModelTester authTester(&auth, QAbstractItemModelTester::FailureReportingMode::QtTest);
  DeviceListSnapshot snapshots(&list, &tree, &auth);
  ModelSignalRecorder listLog(&list), treeLog(&tree), authLog(&auth);

  const QJsonArray groups{
      F::group(1, "One", {F::pad("A", 1), F::pad("B", 2, {{"authorizedUserId", 5}})}),
      F::group(2, "Two", {F::pad("C", 3, {{"status", 2}}), F::pad("D", 4, {{"custom", 1}})}),
      F::group(3, "Empty", {})};
  const QJsonValue valid = QJsonDocument::fromJson(F::reply(groups).toUtf8()).object();
  // The fixed seed repeats the same replies on each run, so a failing round can be reproduced.
  QRandomGenerator rng(20261219);
  int applied = 0, refused = 0;
  constexpr int kRounds = 3000;

  for (int round = 0; round < kRounds; ++round) {
    QString reply;
    if (round % 3 == 2) {
      reply = byteMutation(F::reply(groups), rng);
    } else {
      // Starting from the valid document each time keeps damage from piling up: a reply carries
      // one to three mutations. The root stays an object, which toObject below relies on.
      QJsonValue doc = valid;
      for (int n = 1 + int(rng.bounded(3)); n > 0; --n)
        mutate(doc, rng, 0);
      reply = QString::fromUtf8(QJsonDocument(doc.toObject()).toJson(QJsonDocument::Compact));
    }
    const QString before = fingerprint(list, tree);
    listLog.take();
    treeLog.take();
    authLog.take();

    // The wait counts only signals that arrive while it runs, so prepared has to come through the
    // event loop and not from inside prepare.
    QSignalSpy spy(&snapshots, &DeviceListSnapshot::prepared);
    const quint64 ticket = snapshots.prepare(reply);
    QVERIFY(spy.wait(5000));
    const int code = spy.at(0).at(1).toInt();
    const bool ok = snapshots.apply(ticket).value("applied").toBool();
    QCOMPARE(ok, code == 200);
    if (ok) {
      ++applied;
      continue;
    }
    ++refused;
    QVERIFY2(listLog.lines().isEmpty() && treeLog.lines().isEmpty() && authLog.lines().isEmpty(),
             qPrintable(reply));
    QCOMPARE(fingerprint(list, tree), before);
    // Back to a known good state now and then, so later rounds start full.
    if (round % 50 == 0) {
      QSignalSpy good(&snapshots, &DeviceListSnapshot::prepared);
      const quint64 goodTicket = snapshots.prepare(F::reply(groups));
      QVERIFY(good.wait(5000));
      QVERIFY(snapshots.apply(goodTicket).value("applied").toBool());
    }
  }
  qInfo() << "applied" << applied << "refused" << refused;
  // Both outcomes must occur often; otherwise the checks above could pass without having tested
  // much.
  QVERIFY(applied > 100);
  QVERIFY(refused > 100);
}

QTEST_GUILESS_MAIN(DeviceListSnapshotFuzzTest)
#include "DeviceListSnapshotFuzzTest.moc"
