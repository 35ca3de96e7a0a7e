/*
 * Checks how processes share browser storage by taking numbered slots, each with its own profile
 * and cache folder. acquire() takes the lowest free slot, unless its arguments carry a restart
 * reservation, which names the slot and a token. prepareRestart() writes that reservation beside
 * the slot's lease and puts the matching argument on the command line, and the successor's
 * acquire() compares the two and consumes the file. Some tests write reservation files by hand,
 * and two use a helper program to involve real processes.
 */
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "WebEngineProfileStorage.h"

class WebEngineProfileStorageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;

  QString data() const { return dir_->filePath(QStringLiteral("data")); }
  QString cache() const { return dir_->filePath(QStringLiteral("cache")); }
  // Builds the path of a slot's side file: slot 3 with .restart.json gives slot-3.restart.json in
  // the .profile-leases folder.
  QString leaseFile(int slot, const char* suffix) const {
    return data() + QStringLiteral("/QtWebEngine/.profile-leases/slot-%1%2").arg(slot).arg(QLatin1String(suffix));
  }
  // Plants a reservation as a predecessor would have left it. The folder is made here because the
  // tests may call this before any acquire(). The expiry is in milliseconds since the epoch; JSON
  // numbers are doubles, which hold such values exactly.
  void writeReservation(int slot, const QString& token, qint64 expires) const {
    QDir().mkpath(data() + QStringLiteral("/QtWebEngine/.profile-leases"));
    QFile file(leaseFile(slot, ".restart.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("token"), token},
                                         {QStringLiteral("expires"), double(expires)}})
                   .toJson(QJsonDocument::Compact));
  }
  static QString restartArg(int slot, const QString& token) {
    return QStringLiteral("--webengine-storage-restart=%1:%2").arg(slot).arg(token);
  }
  static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

private slots:
  // Runs before each test and each data row, so every one starts with an empty folder and slot 0
  // free.
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  void concurrentInstancesGetTheirOwnSlots() {
    WebEngineProfileStorage first;
    WebEngineProfileStorage second;
    QVERIFY(first.acquire({QStringLiteral("prog")}, data(), cache()));
    // Two objects in one process compete just as two processes do. Slot 0 keeps the plain storage
    // name, and slot 1 gets the suffix -instance-1.
    QVERIFY(second.acquire({QStringLiteral("prog")}, data(), cache()));
    QCOMPARE(first.slot(), 0);
    QCOMPARE(first.storageName(), QStringLiteral("orvocloud-qt"));
    QCOMPARE(first.persistentStoragePath(), data() + QStringLiteral("/QtWebEngine/orvocloud-qt"));
    QCOMPARE(first.cachePath(), cache() + QStringLiteral("/QtWebEngine/orvocloud-qt"));
    QCOMPARE(second.slot(), 1);
    QCOMPARE(second.storageName(), QStringLiteral("orvocloud-qt-instance-1"));
    QVERIFY(QFileInfo(second.persistentStoragePath()).isDir());
    // An object holds one slot at most; a second acquire() on it fails and says why.
    QVERIFY(!first.acquire({}, data(), cache()));
    QCOMPARE(first.lastError(), QStringLiteral("WebEngine storage already acquired"));
  }

  // The first storage goes out of scope at the end of its block, and its destructor frees the slot
  // without an explicit call.
  void releasedSlotIsTakenAgain() {
    { WebEngineProfileStorage first; QVERIFY(first.acquire({}, data(), cache())); }
    WebEngineProfileStorage again;
    QVERIFY(again.acquire({}, data(), cache()));
    QCOMPARE(again.slot(), 0);
  }

  void malformedReservationIsRefused_data() {
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTest::addColumn<QStringList>("arguments");
    // Slot numbers 1024 and -1 both lie outside the accepted range, although their tokens are well
    // formed.
    QTest::newRow("slot 1024") << QStringList{restartArg(1024, token)};
    QTest::newRow("negative slot") << QStringList{restartArg(-1, token)};
    QTest::newRow("three parts") << QStringList{restartArg(0, token) + QStringLiteral(":x")};
    QTest::newRow("not a uuid") << QStringList{restartArg(0, QStringLiteral("abc"))};
    QTest::newRow("null uuid") << QStringList{restartArg(0, QUuid().toString(QUuid::WithoutBraces))};
    QTest::newRow("not a number") << QStringList{QStringLiteral("--webengine-storage-restart=x:") + token};
    QTest::newRow("empty") << QStringList{QStringLiteral("--webengine-storage-restart=")};
    // Either argument would be well formed alone; together they name two slots, so neither is
    // followed.
    QTest::newRow("two arguments") << QStringList{restartArg(0, token), restartArg(1, token)};
  }
  void malformedReservationIsRefused() {
    QFETCH(QStringList, arguments);
    WebEngineProfileStorage storage;
    QVERIFY(!storage.acquire(arguments, data(), cache()));
    QCOMPARE(storage.lastError(), QStringLiteral("Invalid WebEngine restart reservation"));
    // A malformed argument does not fall back to a free slot: the object stays without one, shown
    // as -1.
    QCOMPARE(storage.slot(), -1);
  }

  void expiredReservationIsIgnoredAndConsumed() {
    // The reservation ran out a second ago, so an ordinary start may take slot 0 and clears the
    // stale file away.
    writeReservation(0, QUuid::createUuid().toString(QUuid::WithoutBraces), now() - 1000);
    WebEngineProfileStorage storage;
    QVERIFY(storage.acquire({}, data(), cache()));
    QCOMPARE(storage.slot(), 0);
    QVERIFY(!QFile::exists(leaseFile(0, ".restart.json")));
  }

  void validReservationIsSkippedByOthers() {
    // This reservation holds for another minute. A start without its token moves on to slot 1 and
    // leaves the file for the successor it was meant for.
    writeReservation(0, QUuid::createUuid().toString(QUuid::WithoutBraces), now() + 60000);
    WebEngineProfileStorage storage;
    QVERIFY(storage.acquire({}, data(), cache()));
    QCOMPARE(storage.slot(), 1);
    QVERIFY(QFile::exists(leaseFile(0, ".restart.json")));
  }

  void successorNeedsAFreshMatchingReservation_data() {
    QTest::addColumn<bool>("sameToken");
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<bool>("taken");
    QTest::newRow("valid") << true << qint64(60000) << true;
    // One millisecond in the past is enough for the reservation to be refused.
    QTest::newRow("expired") << true << qint64(-1) << false;
    QTest::newRow("other token") << false << qint64(60000) << false;
  }
  void successorNeedsAFreshMatchingReservation() {
    QFETCH(bool, sameToken);
    QFETCH(qint64, expiresIn);
    QFETCH(bool, taken);
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // For the other-token row the file gets a token different from the one on the command line,
    // while the slot number still agrees.
    writeReservation(3, sameToken ? token : QUuid::createUuid().toString(QUuid::WithoutBraces), now() + expiresIn);
    WebEngineProfileStorage storage;
    QCOMPARE(storage.acquire({QStringLiteral("prog"), restartArg(3, token)}, data(), cache()), taken);
    if (taken) {
      QCOMPARE(storage.slot(), 3);
      // A reservation serves once: the file is gone as soon as its successor holds the slot.
      QVERIFY(!QFile::exists(leaseFile(3, ".restart.json")));
    } else {
      QCOMPARE(storage.lastError(), QStringLiteral("WebEngine restart reservation expired or mismatched"));
    }
  }

  void prepareRestartReservesAndReplacesTheArgument() {
    WebEngineProfileStorage storage;
    QVERIFY(!storage.prepareRestart(nullptr));
    QStringList unheld;
    // Even with a valid list there is nothing to reserve until acquire() has given the object a
    // slot.
    QVERIFY(!storage.prepareRestart(&unheld));
    QVERIFY(storage.acquire({}, data(), cache()));
    // The list carries a restart argument for slot 7 from an earlier start. It must be dropped,
    // since two such arguments would make the successor's acquire() fail.
    QStringList args{QStringLiteral("--id"), QStringLiteral("PAD1"), restartArg(7, QUuid::createUuid().toString())};
    QVERIFY(storage.prepareRestart(&args));
    // Three entries went in and three come out: the old argument is removed, the new one is added
    // at the end, and the others keep their order.
    QCOMPARE(args.size(), 3);
    QCOMPARE(args.mid(0, 2), (QStringList{QStringLiteral("--id"), QStringLiteral("PAD1")}));
    QVERIFY(args.last().startsWith(QStringLiteral("--webengine-storage-restart=0:")));
    // Takes what follows the first colon, which is the token, because the slot number stands
    // before it.
    const QString token = args.last().section(QLatin1Char(':'), 1);
    QFile file(leaseFile(0, ".restart.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject reservation = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(reservation.value(QStringLiteral("token")).toString(), token);
    const qint64 expires = qint64(reservation.value(QStringLiteral("expires")).toDouble());
    // The reservation lasts 120000 ms, two minutes; the five seconds of slack cover the time
    // between writing and checking.
    QVERIFY(qAbs(expires - (now() + 120000)) < 5000);
    storage.cancelRestart();
    QVERIFY(!QFile::exists(leaseFile(0, ".restart.json")));
  }

  void cancelRestartLeavesAnotherReservation() {
    WebEngineProfileStorage storage;
    QVERIFY(storage.acquire({}, data(), cache()));
    QStringList args;
    QVERIFY(storage.prepareRestart(&args));
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The file now holds a token that this object did not write. cancelRestart() compares tokens
    // before removing, so another owner's reservation survives.
    writeReservation(0, other, now() + 60000);
    storage.cancelRestart();
    QVERIFY(QFile::exists(leaseFile(0, ".restart.json")));
  }

  // The old process reserves its slot, starts its successor and ends with 931; the
  // successor waits for the lock and takes the same slot.
  void restartHandsTheSlotToTheSuccessor() {
    // The successor is started by the old process, not by this test, so its output cannot be read
    // here; it reports its slot through this file.
    const QString result = dir_->filePath(QStringLiteral("result"));
    QProcess old;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVO_SLOT_MODE"), QStringLiteral("restart"));
    env.insert(QStringLiteral("ORVO_SLOT_RESULT"), result);
    old.setProcessEnvironment(env);
    old.start(QStringLiteral(ORVO_SLOT_HOLDER), {data(), cache()});
    QVERIFY(old.waitForFinished(10000));
    QCOMPARE(old.readAllStandardOutput().trimmed(), QByteArray("slot 0"));
    QCOMPARE(old.exitCode(), 931 & 0xff);  // the platform keeps the low 8 bits
    // Waits for content rather than for the file itself, which may exist before anything has been
    // written to it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(result).size() > 0, 10000);
    QFile file(result);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("slot 0"));
    QVERIFY(!QFile::exists(leaseFile(0, ".restart.json")));
  }

  void slotHeldByAnotherProcessIsSkipped() {
    QProcess holder;
    holder.start(QStringLiteral(ORVO_SLOT_HOLDER), {data(), cache()});
    // The holder's line of output tells that it has its slot, so acquire() below meets a lease
    // that is already taken.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("slot 0"));
    WebEngineProfileStorage storage;
    QVERIFY(storage.acquire({}, data(), cache()));
    QCOMPARE(storage.slot(), 1);
    // Closing its standard input is what lets the holder end.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
  }
};

QTEST_GUILESS_MAIN(WebEngineProfileStorageTest)
#include "WebEngineProfileStorageTest.moc"
