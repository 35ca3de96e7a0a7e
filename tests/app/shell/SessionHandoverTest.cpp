/*
 * Checks that a session offered by one SessionHandover can be taken by another through two things
 * they share: an entry in the keyring and a matching argument on the command line. Offering stores
 * the entry and adds the argument; taking compares the two and uses the entry up. Separate objects
 * stand for the old and the new process.
 */
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include "CredentialStore.h"
#include "SessionHandover.h"

// The signed-in session handed on across the program's own restart. Runs inside with-keyring.
class SessionHandoverTest : public QObject {
  Q_OBJECT

  QString service_;

  // Makes a new store on the same service name at each call, so the objects in a test have just
  // the keyring entry in common, as two processes would.
  CredentialStore store() const { return CredentialStore(service_); }
  // Builds an entry by hand with the two fields that a take checks; expires is in milliseconds
  // since the epoch.
  static QString entryWith(const QString& nonce, qint64 expires) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("nonce"), nonce}, {QStringLiteral("expires"), double(expires)}})
            .toJson(QJsonDocument::Compact));
  }

 private slots:
  // A new service name for each test and data row, so an entry left by one cannot be found by the
  // next.
  void init() { service_ = QStringLiteral("orvo-handover-") + QUuid::createUuid().toString(QUuid::Id128); }

  void anOfferIsTakenOnceBySuccessorAndNeverAgain() {
    QStringList arguments{QStringLiteral("--id=AC1")};
    QVERIFY(SessionHandover(store()).offer(&arguments));
    QCOMPARE(arguments.size(), 2);
    QVERIFY(arguments.last().startsWith(SessionHandover::kArgumentPrefix));

    SessionHandover successor(store());
    QVERIFY2(successor.take(arguments), "the restarted process did not take the session handed to it");
    // take() marks the session as resumed, and the first takeResumed() clears that mark, so the
    // second call must answer no.
    QVERIFY(successor.takeResumed());
    QVERIFY2(!successor.takeResumed(), "the sign-in window may resume a handed-on session only once");
    QVERIFY2(!SessionHandover(store()).take(arguments), "a used hand-over was taken a second time");
  }

  void aRestartArgumentIsReplacedNotAdded() {
    // This is how a program looks that was itself started by a restart. Its old argument must make
    // way for the new one, because two of them would be refused, as the row "named twice" shows.
    QStringList arguments{SessionHandover::kArgumentPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    QVERIFY(SessionHandover(store()).offer(&arguments));
    QCOMPARE(arguments.size(), 1);
    QVERIFY(SessionHandover(store()).take(arguments));
  }

  void aWithdrawnOfferIsNotTaken() {
    QStringList arguments;
    SessionHandover old(store());
    QVERIFY(old.offer(&arguments));
    old.withdraw();
    QVERIFY(!SessionHandover(store()).take(arguments));
  }

  void aStartWithoutTheArgumentLeavesTheOfferAlone() {
    QStringList arguments;
    QVERIFY(SessionHandover(store()).offer(&arguments));
    SessionHandover plain(store());
    // Without the argument, take() must leave the entry in place; the last check shows that its
    // rightful successor can still use it.
    QVERIFY(!plain.take({QStringLiteral("--id=AC1")}));
    QVERIFY(!plain.takeResumed());
    QVERIFY2(SessionHandover(store()).take(arguments), "a start without the argument used up the offer");
  }

  void argumentsThatDoNotMatchTheStoredEntryAreRefused_data() {
    QTest::addColumn<QString>("stored");  // "%1" is the stored nonce
    QTest::addColumn<QStringList>("arguments");
    const QString nonce = QStringLiteral("6f1c2a8e-5b1d-4d3e-9f7a-2c4b8e1d0a93");
    const QString other = QStringLiteral("0b6d4f2e-8a3c-4e1b-9d7f-5a2c6e8b1d40");
    // One minute ahead, so that expiry cannot be the reason for refusal in the rows that use it.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 60000;
    const QString p = SessionHandover::kArgumentPrefix;
    QTest::newRow("another nonce") << entryWith(nonce, later) << QStringList{p + other};
    QTest::newRow("expired") << entryWith(nonce, QDateTime::currentMSecsSinceEpoch() - 1) << QStringList{p + nonce};
    // Stored value and argument are equal here, so the refusal has to come from the form of the
    // value; the row with an empty one works alike.
    QTest::newRow("not a nonce") << entryWith(QStringLiteral("x"), later) << QStringList{p + QStringLiteral("x")};
    QTest::newRow("empty") << entryWith(QString(), later) << QStringList{p};
    QTest::newRow("named twice") << entryWith(nonce, later) << QStringList{p + nonce, p + nonce};
    QTest::newRow("no entry") << QString() << QStringList{p + nonce};
    QTest::newRow("entry not JSON") << QStringLiteral("nonce=") + nonce << QStringList{p + nonce};
  }
  void argumentsThatDoNotMatchTheStoredEntryAreRefused() {
    QFETCH(QString, stored);
    QFETCH(QStringList, arguments);
    // An empty text stands for no entry, so nothing is written for that row.
    if (!stored.isEmpty()) QVERIFY(store().write(QStringLiteral("sessionHandover"), stored));
    SessionHandover successor(store());
    QVERIFY2(!successor.take(arguments), qPrintable(QStringLiteral("took %1 against the entry %2")
                                                        .arg(arguments.join(QLatin1Char(' ')), stored)));
    QVERIFY(!successor.takeResumed());
    QString left;
    // A refused attempt uses the entry up as well, so a wrong argument cannot be followed by a
    // second try. This differs from a start without the argument, which leaves the entry.
    QCOMPARE(store().read(QStringLiteral("sessionHandover"), &left), CredentialStore::Status::NotFound);
  }
};

QTEST_MAIN(SessionHandoverTest)
#include "SessionHandoverTest.moc"
