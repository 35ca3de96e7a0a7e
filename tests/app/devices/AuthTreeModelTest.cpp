/*
 * Builds a two-level tree from a JSON list of devices, with one group for each user a device is
 * granted to, and checks its rows and signals. Devices without a grantee, or granted to the
 * signed-in user, are left out. The model asks a callback for that user when it applies a reply,
 * so the callback must be set first. Trees are compared as lines of text from a helper.
 */
#include "AuthTreeModel.h"
#include "ModelSignalRecorder.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

// A and C share user 7 under different phone values, and the group keeps the first, seven@x. E and
// F show a zero and a missing user. A also has a groupId of 3, which the tree replaces with the
// user id.
const QByteArray kReply = R"([
  {"padCode":"A","equipmentId":1,"authorizedUserId":7,"authorizedMobilePhone":"seven@x","groupId":3},
  {"padCode":"B","equipmentId":2,"authorizedUserId":9,"authorizedMobilePhone":"nine@x"},
  {"padCode":"C","equipmentId":3,"authorizedUserId":7,"authorizedMobilePhone":"renamed@x"},
  {"padCode":"D","equipmentId":4,"authorizedUserId":42},
  {"padCode":"E","equipmentId":5,"authorizedUserId":0},
  {"padCode":"F","equipmentId":6}
])";

// Gives one line for each group: id, name, device count, then each device as code@group id.
QStringList shape(const TreeModel &model) {
  QStringList lines;
  for (int g = 0; g < model.rowCount(); ++g) {
    const QModelIndex group = model.index(g, 0);
    QStringList codes;
    for (int d = 0; d < model.rowCount(group); ++d) {
      const QModelIndex device = model.index(d, 0, group);
      codes.append(device.data(DeviceRole::PadCode).toString() + "@" +
                   device.data(DeviceRole::GroupId).toString());
    }
    lines.append(QStringLiteral("%1 %2 %3 [%4]")
                     .arg(group.data(DeviceRole::GroupId).toString(), group.data(DeviceRole::GroupName).toString(),
                          group.data(DeviceRole::GroupPadCount).toString(), codes.join(',')));
  }
  return lines;
}

}  // namespace

class AuthTreeModelTest : public QObject {
  Q_OBJECT

private slots:
  void groupsByGrantee();
  void withoutSignedInUser();
  void refreshAndBadReply();
};

void AuthTreeModelTest::groupsByGrantee() {
  AuthTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  // The id is text here and a number in the reply, and the two must still match for D to drop out.
  model.setUserIdSource([] { return QVariant("42"); });
  model.applyChanges(kReply);
  QCOMPARE(shape(model), QStringList({"7 seven@x 2 [A@7,C@7]", "9 nine@x 1 [B@9]"}));
  QCOMPARE(model.index(0, 0, model.index(0, 0)).data(DeviceRole::Refresh), QVariant(false));
}

void AuthTreeModelTest::withoutSignedInUser() {
  AuthTreeModel model;
  model.applyChanges(kReply);
  // User 42 has no phone value, so the name is empty and two spaces remain. Without a callback
  // nothing counts as the user's own, so D stays; the invalid value below acts the same.
  QCOMPARE(shape(model), QStringList({"7 seven@x 2 [A@7,C@7]", "9 nine@x 1 [B@9]", "42  1 [D@42]"}));
  model.setUserIdSource([] { return QVariant(); });
  model.applyChanges(kReply);
  QCOMPARE(model.rowCount(), 3);
}

void AuthTreeModelTest::refreshAndBadReply() {
  AuthTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.applyChanges(kReply);
  model.checkDevice(2, true);
  // Created after the first reply, so only the signals of the refresh are recorded.
  ModelSignalRecorder log(&model);
  QByteArray renamed = kReply;
  renamed.replace(R"("padCode":"B",)", R"("padCode":"B","padName":"Bee",)");
  model.applyChanges(renamed);
  // Only the first device of the second group is reported, with no reset, so views keep their
  // state.
  QCOMPARE(log.take(), QStringList{"changed 1/0-0 [271,258]"});
  // Has to come before the call that logs the warning.
  QTest::ignoreMessage(QtWarningMsg, "JSON is not an array.");
  model.applyChanges("{}");
  QCOMPARE(log.take(), QStringList{"reset"});
  QCOMPARE(model.rowCount(), 0);
  QVERIFY(!model.isDeviceChecked(2));
}

QTEST_GUILESS_MAIN(AuthTreeModelTest)
#include "AuthTreeModelTest.moc"
