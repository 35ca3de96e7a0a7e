/*
 * Exercises OperationScriptStore, which keeps scripts as JSON files in a directory, along with its
 * static checks for names, documents and run settings. Small builder functions make valid
 * documents, and the data tables bend them to find where the limits lie. init() deletes the
 * scripts directory and builds a new store, so no test sees another's files. Some tests write
 * files directly, to give the store content that save() would not produce.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "OperationScriptStore.h"

namespace {

// Builds a touch on a 100 by 200 surface. Action 0 puts the finger down, 1 lifts it and 2 moves
// it; a valid script must lift every finger it puts down.
QJsonObject touch(int ms, int action, int x = 10, int y = 20) {
  return {{"type", "touch"}, {"ms", ms}, {"action", action}, {"x", x}, {"y", y}, {"width", 100}, {"height", 200}};
}

QJsonObject script(QJsonArray events, int durationMs = 1000) {
  return {{"version", 1}, {"durationMs", durationMs}, {"events", events}};
}

QJsonObject tap() { return script({touch(0, 0), touch(100, 1)}); }

// Changes one key in a copy of the defaults. The defaults are valid themselves, so a refusal can
// only come from that key.
QJsonObject withSetting(const char* key, const QJsonValue& value) {
  QJsonObject settings = OperationScriptStore::defaultRunSettings();
  settings.insert(key, value);
  return settings;
}

}  // namespace

class OperationScriptStoreTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<OperationScriptStore> store_;

 private slots:
  void init() {
    QDir(dir_.path() + "/scripts").removeRecursively();
    store_ = std::make_unique<OperationScriptStore>(dir_.path() + "/scripts");
  }

  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // U+00E9 takes two bytes in UTF-8, so 50 of them make 100 bytes. Adding "x" gives 101 bytes
    // but only 51 characters, which shows that the limit counts bytes.
    QTest::newRow("100 bytes") << QString(50, QChar(0x00e9)) << true;
    QTest::newRow("101 bytes") << QString(50, QChar(0x00e9)) + "x" << false;
    QTest::newRow("leading space") << " a" << false;
    QTest::newRow("trailing space") << "a " << false;
    QTest::newRow("inner space") << "a b" << true;
    QTest::newRow("empty") << "" << false;
  }
  void names() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(OperationScriptStore::isValidScriptName(name), valid);
    // save() must apply the same rule as the static check. The directory starts empty, so a valid
    // name cannot fail for being taken.
    QCOMPARE(store_->save(name, tap()), valid);
  }

  void theFileNameIsTheLowerCaseHexOfTheName() {
    // The letters a, b and c are the bytes 0x61, 0x62 and 0x63.
    QCOMPARE(OperationScriptStore::fileName("abc"), QString("s-616263.json"));
    QVERIFY(store_->save("abc", tap()));
    QVERIFY(QFile::exists(dir_.path() + "/scripts/s-616263.json"));
    const QJsonObject loaded = store_->load("abc");
    // The name lives in the file name alone. recordedAt was not in tap(), so the store supplied
    // it, in UTC as the closing Z shows.
    QVERIFY(!loaded.contains("name"));
    QVERIFY(QDateTime::fromString(loaded.value("recordedAt").toString(), Qt::ISODateWithMs).isValid());
    QVERIFY(loaded.value("recordedAt").toString().endsWith('Z'));
  }

  void aSaveNeverReplacesAScript() {
    QSignalSpy changed(store_.get(), &OperationScriptStore::changed);
    QVERIFY(store_->save("s", tap()));
    QFile file(store_->filePath("s"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // This document is valid too, so only the taken name can cause the refusal. The bytes on disk
    // must stay the same and no second changed signal may come.
    QVERIFY(!store_->save("s", script({touch(0, 0), touch(5, 1)})));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(changed.count(), 1);
  }

  void documents_data() {
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<bool>("valid");
    QTest::newRow("tap") << tap() << true;
    // script() lasts 1000 ms unless told otherwise, so an event at 1000 is just inside and one at
    // 1001 is outside.
    QTest::newRow("event at the end") << script({touch(0, 0), touch(1000, 1)}) << true;
    QTest::newRow("event past the end") << script({touch(0, 0), touch(1001, 1)}) << false;
    // The last event is a move, so the finger is never lifted.
    QTest::newRow("finger left down") << script({touch(0, 0), touch(5, 2)}) << false;
    QTest::newRow("back in time") << script({touch(50, 0), touch(10, 1)}) << false;
    QTest::newRow("key code 24") << script({QJsonObject{{"type", "key"}, {"ms", 0}, {"code", 24}}}) << false;
    QTest::newRow("home key") << script({QJsonObject{{"type", "key"}, {"ms", 0}, {"code", 3}}}) << true;
    QTest::newRow("up without down") << script({touch(0, 1)}) << false;
    QTest::newRow("x beyond width") << script({touch(0, 0, 101), touch(1, 1)}) << false;
    QTest::newRow("scroll without direction")
        << script({QJsonObject{{"type", "scroll"}, {"ms", 0}, {"x", 1}, {"y", 1}, {"width", 9}, {"height", 9}}}) << false;
    // A number written as text is refused, not converted.
    QTest::newRow("ms as text") << script({QJsonObject{{"type", "key"}, {"ms", "0"}, {"code", 3}}}) << false;
    QTest::newRow("no events") << script({}) << false;
    QTest::newRow("version 2") << QJsonObject{{"version", 2}, {"durationMs", 1}, {"events", QJsonArray{touch(0, 0)}}} << false;
  }
  void documents() {
    QFETCH(QJsonObject, document);
    QFETCH(bool, valid);
    QCOMPARE(OperationScriptStore::isValidScript(document), valid);
  }

  void runSettings_data() {
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<bool>("valid");
    QTest::newRow("defaults") << OperationScriptStore::defaultRunSettings() << true;
    QTest::newRow("repeats 1.5") << withSetting("repeats", 1.5) << false;
    QTest::newRow("repeats as text") << withSetting("repeats", "3") << false;
    // jitter has to be a JSON boolean; 0 does not pass for false.
    QTest::newRow("jitter 0") << withSetting("jitter", 0) << false;
    QTest::newRow("speed 4") << withSetting("speed", 4) << false;
    QTest::newRow("speed 0.25") << withSetting("speed", 0.25) << true;
    QTest::newRow("mode Count") << withSetting("mode", "Count") << false;
    // Manual mode does not excuse a zero duration. The lambda is called on the spot because
    // withSetting() changes just one key and this row needs two.
    QTest::newRow("manual still checks durations") << [] {
      QJsonObject s = withSetting("mode", "manual");
      s.insert("durationSeconds", 0);
      return s;
    }() << false;
    // A day has 86400 seconds, so this is one second too many.
    QTest::newRow("interval over a day") << withSetting("intervalSeconds", 86401) << false;
  }
  void runSettings() {
    QFETCH(QJsonObject, settings);
    QFETCH(bool, valid);
    QCOMPARE(OperationScriptStore::isValidRunSettings(settings), valid);
  }

  void settingsNeedAValidExistingScript() {
    QVERIFY(!store_->saveSettings("none", OperationScriptStore::defaultRunSettings()));
    QVERIFY(store_->save("s", tap()));
    QVERIFY(!store_->saveSettings("s", withSetting("speed", 4)));
    QVERIFY(store_->saveSettings("s", withSetting("repeats", 3)));
    QCOMPARE(store_->load("s").value("runSettings").toObject().value("repeats").toInt(), 3);
    QFile::remove(store_->filePath("broken"));
    QFile broken(store_->filePath("broken"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // This script leaves its finger down, so save() would refuse it and the file is written by
    // hand. saveSettings() must check the stored script as well as the new settings.
    broken.write(QJsonDocument(script({touch(0, 0)})).toJson());
    broken.close();
    QVERIFY(!store_->saveSettings("broken", OperationScriptStore::defaultRunSettings()));
  }

  void renames() {
    QSignalSpy changed(store_.get(), &OperationScriptStore::changed);
    QVERIFY(store_->save("a", tap()));
    QVERIFY(store_->save("b", tap()));
    // Renaming a script to its own name succeeds without a signal, and the refused rename below is
    // silent too. That is why the count is still 2, one for each save.
    QVERIFY(store_->renameScript("a", "a"));
    QVERIFY(!store_->renameScript("a", "b"));
    QVERIFY(QFile::exists(store_->filePath("a")));
    QVERIFY(QFile::exists(store_->filePath("b")));
    QCOMPARE(changed.count(), 2);
    QVERIFY(store_->renameScript("a", "c"));
    QVERIFY(!QFile::exists(store_->filePath("a")));
    QCOMPARE(changed.count(), 3);
    QVERIFY(store_->removeScript("c"));
    QVERIFY(!store_->removeScript("c"));
  }

  void aHeldLockRefusesTheChange() {
    QVERIFY(store_->save("a", tap()));
    // A second QLockFile on the script's .lock path stands in for another process that is changing
    // the same script.
    QLockFile other(store_->filePath("a") + ".lock");
    QVERIFY(other.tryLock(0));
    QVERIFY(!store_->removeScript("a"));
    QVERIFY(!store_->saveSettings("a", OperationScriptStore::defaultRunSettings()));
    other.unlock();
    // With the lock released the same removal works, so the lock was the only reason for the
    // refusal.
    QVERIFY(store_->removeScript("a"));
  }

  void theCatalogue() {
    QVERIFY(store_->save("old", tap()));
    QTest::qWait(5);  // distinct recording times
    QVERIFY(store_->save("new", tap()));
    // Upper-case hex hides a file; a file without a recording time shows its file time.
    QFile upper(dir_.path() + "/scripts/s-4A.json");
    QVERIFY(upper.open(QIODevice::WriteOnly));
    upper.write(QJsonDocument(tap()).toJson());
    upper.close();
    QFile bare(store_->filePath("bare"));
    QVERIFY(bare.open(QIODevice::WriteOnly));
    bare.write(QJsonDocument(tap()).toJson());
    bare.close();
    const QVariantList entries = store_->entries();
    QStringList names;
    for (const QVariant& e : entries) names << e.toMap().value("name").toString();
    // The newest comes first. "bare" was written last and is dated by its file time, so it leads.
    // 4A is the hex of J, and no J appears in the list.
    QCOMPARE(names.join(","), QString("bare,new,old"));
    QVERIFY(entries[0].toMap().value("recordedAt").toDateTime().isValid());
    // A directory that does not exist gives an empty list.
    QVERIFY(OperationScriptStore(dir_.path() + "/missing").entries().isEmpty());
  }
};

QTEST_MAIN(OperationScriptStoreTest)
#include "OperationScriptStoreTest.moc"
