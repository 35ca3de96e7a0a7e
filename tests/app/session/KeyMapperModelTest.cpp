/*
 * Exercises KeyMapperModel, a list model of key mappings backed by a JSON file, both through its
 * model interface and through the file it leaves on disk. The models share one path in a temporary
 * directory, so what one model's destructor writes is what the next constructor reads. init()
 * removes that file before each test, which gives each a clean start.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

#include "KeyMapperModel.h"

class KeyMapperModelTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path() const { return dir_.path() + "/keymap.json"; }
  // A failed QVERIFY in here returns from this helper only; the calling test goes on, already
  // marked as failed.
  void writeFile(const QByteArray& text) {
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

 private slots:
  void init() { QFile::remove(path()); }

  void additionsGoToTheFront() {
    KeyMapperModel model(path());
    model.addItem(1, "W|S|A|D");
    QCOMPARE(model.get(0), (QVariantMap{{"key", "W|S|A|D"}, {"px", 0.5}, {"py", 0.5}, {"cx", 100}, {"cy", 100},
                                        {"left", 0}, {"top", 0}, {"type", 1}}));
    // The new row takes index 0 and pushes the type 1 row to index 1. A type 2 item starts 30
    // wide, against 100 for type 1.
    model.addItem(2, "J");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.get(0).value("cx").toInt(), 30);
    QCOMPARE(model.get(1).value("type").toInt(), 1);
    QVERIFY(model.get(-1).isEmpty());
    QVERIFY(model.get(2).isEmpty());
  }

  void deleteRemovesTheFirstRowWithTheKey() {
    KeyMapperModel model(path());
    model.addItem(2, "J");
    // The 0.25 marks the older row. The second J goes in front with the default px of 0.5 and must
    // be the one deleted, so 0.25 is left at row 0.
    model.setData(model.index(0), 0.25, KeyMapperModel::PxRole);
    model.addItem(2, "J");
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.deleteItem("J");
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.get(0).value("px").toDouble(), 0.25);
    model.deleteItem("K");
    QCOMPARE(model.rowCount(), 1);
  }

  void setDataTakesOnlyTheEightRoles() {
    KeyMapperModel model(path());
    model.addItem(2, "J");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Qt::UserRole is 256 and the roles run from 257 to 264, so UserRole + 9 = 265 is one past the
    // last.
    QVERIFY(!model.setData(model.index(0), 5, Qt::UserRole + 9));
    QVERIFY(!model.setData(model.index(3), 5, KeyMapperModel::CxRole));
    QVERIFY(model.setData(model.index(0), "44", KeyMapperModel::CxRole));
    QVERIFY(model.setData(model.index(0), 44, KeyMapperModel::CxRole));  // unchanged value still notifies
    QCOMPARE(changed.count(), 2);
    QCOMPARE(model.data(model.index(0), KeyMapperModel::CxRole).toInt(), 44);
    QCOMPARE(model.roleNames().value(257), QByteArray("key"));
    QCOMPARE(model.roleNames().value(264), QByteArray("type"));
  }

  void theFileRoundTripsAndIsWrittenAtExit() {
    {
      // The inner scope ends the model's life, so its destructor has written the file before it is
      // read back.
      KeyMapperModel model(path());
      model.addItem(1, "W|S|A|D");
      model.addItem(2, "J");
    }
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("\n    "));  // indented
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    QCOMPARE(array.size(), 2);
    QCOMPARE(array[0].toObject().keys().size(), 8);
    KeyMapperModel reloaded(path());
    QCOMPARE(reloaded.rowCount(), 2);
    QCOMPARE(reloaded.get(1).value("key").toString(), QString("W|S|A|D"));
  }

  void aSaveThatFailsLeavesTheOldFileWhole() {
    {
      KeyMapperModel model(path());
      model.addItem(1, "W|S|A|D");
    }
    QFile before(path());
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    KeyMapperModel model(path());
    // Twenty rows make the new text longer than the old one-row file, so a save that wrote in
    // place would damage it.
    for (int i = 0; i < 20; ++i) model.addItem(2, QString::number(i));
    // A file size limit below the old file's size makes every longer write fail, as a full disk would.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default kills the process; when it is
    // ignored, the write just returns an error.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops. The hard limit stays as it was, so the process may raise the soft
    // one again without privileges.
    small.rlim_cur = 16;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    model.saveConfig();
    // The limit covers every file this process writes, so it is lifted before the checks and
    // before the model's destructor saves again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QFile after(path());
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray now = after.readAll();
    QVERIFY2(now == old, qPrintable(QString("after a failed save keymap.json holds %1 bytes, not its old %2 bytes")
                                        .arg(now.size())
                                        .arg(old.size())));
    // A failed save must not leave a temporary file beside the real one either.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"keymap.json"});
  }

  void badFilesLeaveTheListAsItWas_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("not json") << QByteArray("{oops");
    QTest::newRow("an object") << QByteArray("{\"key\":\"J\"}");
  }
  void badFilesLeaveTheListAsItWas() {
    QFETCH(QByteArray, text);
    KeyMapperModel model(path());
    model.addItem(2, "J");
    // The bad text is written after the row was added, so loadConfig() meets it with a filled list
    // that it must not clear.
    writeFile(text);
    model.loadConfig();
    QCOMPARE(model.rowCount(), 1);
  }

  void wrongMembersReadAsDefaults() {
    // The bare 5 still makes a row, with zeros and an empty key rather than the 0.5 and 100 that
    // addItem() gives. In the second entry the good type is kept although key and px have the
    // wrong JSON types.
    writeFile("[5, {\"key\": 7, \"px\": \"x\", \"type\": 2}]");
    KeyMapperModel model(path());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.get(0), (QVariantMap{{"key", ""}, {"px", 0.0}, {"py", 0.0}, {"cx", 0}, {"cy", 0},
                                        {"left", 0}, {"top", 0}, {"type", 0}}));
    QCOMPARE(model.get(1).value("type").toInt(), 2);
  }
};

QTEST_MAIN(KeyMapperModelTest)
#include "KeyMapperModelTest.moc"
