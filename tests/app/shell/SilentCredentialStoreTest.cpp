#include <QElapsedTimer>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include "CredentialStore.h"

// The session bus takes connections and never speaks, as a stuck daemon does:
// the store never answers.
class SilentCredentialStoreTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QLocalServer bus_;

private slots:
  void initTestCase() {
    const QString path = dir_.filePath(QStringLiteral("bus"));
    QVERIFY2(bus_.listen(path), qPrintable(bus_.errorString()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path.toUtf8());
  }

  // Reads at start, writes at sign-in and removes at quit each froze the
  // program for the whole wait; once is enough to know.
  void aStoreThatDidNotAnswerIsNotWaitedForAgain() {
    CredentialStore store(QStringLiteral("orvo-silent-store"));
    QString value;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(store.read(QStringLiteral("token"), &value), CredentialStore::Status::Unavailable);
    const qint64 firstMs = timer.restart();
    QVERIFY(!store.write(QStringLiteral("token"), QStringLiteral("secret")));
    QVERIFY(!store.remove(QStringLiteral("token")));
    QVERIFY(!store.remove(QStringLiteral("corvaneToken")));
    QCOMPARE(store.read(QStringLiteral("token"), &value), CredentialStore::Status::Unavailable);
    const qint64 laterMs = timer.elapsed();
    QVERIFY2(laterMs * 2 < firstMs, qPrintable(QStringLiteral("the first call waited %1 ms for the store, the four after it "
                                                               "%2 ms in all")
                                                    .arg(firstMs)
                                                    .arg(laterMs)));
  }
};

QTEST_GUILESS_MAIN(SilentCredentialStoreTest)
#include "SilentCredentialStoreTest.moc"
