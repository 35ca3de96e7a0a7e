/*
 * Tests the local socket through which a new launch passes a device code, or a plain request to
 * come forward, to an instance already running. The cases go from command-line parsing and the
 * line protocol to client and server together, and end with the real program as a child process.
 * The runtime folder is redirected before any test runs, because the socket path is built from it.
 * Servers live on the test's own thread, so their signals arrive only while its event loop is
 * spinning.
 */
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "AppInstanceMessenger.h"

class AppInstanceMessengerTest : public QObject {
  Q_OBJECT

  static QString uniqueName() { return QStringLiteral("orvo_test_") + QUuid::createUuid().toString(QUuid::Id128); }

  // Writes the chunks one by one to the server, letting the event loop run in between.
  static void send(const AppInstanceMessenger& server, const QList<QByteArray>& chunks) {
    // A failed QVERIFY returns from this helper only; the calling test carries on, though it is
    // already marked as failed.
    QLocalSocket socket;
    socket.connectToServer(server.serverPath());
    QVERIFY(socket.waitForConnected(2000));
    for (const QByteArray& chunk : chunks) {
      socket.write(chunk);
      QVERIFY(socket.waitForBytesWritten(2000));
      // The server shares this thread and reads during this wait. Without it the chunks could pile
      // up and arrive as one read, and the split case would no longer be tested.
      QTest::qWait(20);
    }
    socket.disconnectFromServer();
  }

  QTemporaryDir runtime_;

private slots:
  // A runtime folder of our own, so parallel tests never meet on a socket name.
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    // Owner-only access, mode 0700, is what Qt expects of a runtime folder.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Has to happen before a messenger works out its path; Qt Test runs initTestCase() ahead of
    // all other tests.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }

  // An absent option, a missing value and a value of spaces all give the same empty string, so
  // callers cannot tell them apart.
  void parseLaunchPadCode_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("padCode");
    QTest::newRow("--id") << QStringList{"prog", "--id", " PAD1 "} << "PAD1";
    QTest::newRow("-id") << QStringList{"prog", "-id", "PAD2"} << "PAD2";
    QTest::newRow("--id=") << QStringList{"prog", "--id=PAD3"} << "PAD3";
    QTest::newRow("--id last") << QStringList{"prog", "--id"} << "";
    QTest::newRow("--id= spaces") << QStringList{"prog", "--id=   "} << "";
    // Order on the command line decides, not the spelling of the option: A is met before B.
    QTest::newRow("first wins") << QStringList{"prog", "--id=A", "--id", "B"} << "A";
    // The first argument is the program path and is skipped even when it looks like an option.
    QTest::newRow("program path ignored") << QStringList{"--id=X"} << "";
    QTest::newRow("none") << QStringList{"prog", "--other"} << "";
  }
  void parseLaunchPadCode() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, padCode);
    QCOMPARE(AppInstanceMessenger::parseLaunchPadCode(arguments), padCode);
  }

  void serverTurnsLinesIntoSignals_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<int>("activations");
    // A command counts once its newline arrives: the three writes add up to "OPEN_PAD PAD1" and
    // give one signal.
    QTest::newRow("split write") << QList<QByteArray>{"OPEN_P", "AD PAD1", "\n"} << QStringList{"PAD1"} << 0;
    QTest::newRow("two lines") << QList<QByteArray>{"OPEN_PAD A\nOPEN_PAD B\n"} << QStringList{"A", "B"} << 0;
    QTest::newRow("code of spaces") << QList<QByteArray>{"OPEN_PAD    \n"} << QStringList{} << 0;
    // Commands are case-sensitive, so neither line causes a signal.
    QTest::newRow("lower case") << QList<QByteArray>{"open_pad X\nactivate\n"} << QStringList{} << 0;
    QTest::newRow("activate trimmed") << QList<QByteArray>{"ACTIVATE   \n"} << QStringList{} << 1;
    // The connection closes without a newline, and the unfinished command is discarded.
    QTest::newRow("unterminated") << QList<QByteArray>{"OPEN_PAD Z"} << QStringList{} << 0;
    // Empty and unknown lines are skipped without ending the conversation, so the command after
    // them still works, with its code trimmed to "C".
    QTest::newRow("empty and unknown") << QList<QByteArray>{"\n\nHELLO\nOPEN_PAD  C \n"} << QStringList{"C"} << 0;
  }
  void serverTurnsLinesIntoSignals() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, opened);
    QFETCH(int, activations);
    AppInstanceMessenger server(uniqueName(), nullptr);
    QVERIFY(server.startPrimaryServer());
    QSignalSpy openSpy(&server, &AppInstanceMessenger::openPadRequested);
    QSignalSpy activateSpy(&server, &AppInstanceMessenger::activateMainRequested);
    send(server, chunks);
    // A fixed wait instead of QTRY_COMPARE: rows that expect no signals would pass at once, before
    // a wrong signal had time to show up.
    QTest::qWait(100);
    QStringList got;
    for (const auto& call : openSpy) got << call.at(0).toString();
    QCOMPARE(got, opened);
    QCOMPARE(activateSpy.count(), activations);
  }

  void clientReachesTheServer() {
    const QString name = uniqueName();
    AppInstanceMessenger server(name, nullptr);
    QVERIFY(server.startPrimaryServer());
    QSignalSpy openSpy(&server, &AppInstanceMessenger::openPadRequested);
    QSignalSpy activateSpy(&server, &AppInstanceMessenger::activateMainRequested);
    AppInstanceMessenger client(name, nullptr);
    QVERIFY(client.trySendToRunningInstance(QStringLiteral("PAD9")));
    // An empty code is sent as an activation, so the two calls end in two different signals.
    QVERIFY(client.trySendToRunningInstance(QString()));
    QTRY_COMPARE(openSpy.count(), 1);
    QCOMPARE(openSpy.at(0).at(0).toString(), QStringLiteral("PAD9"));
    QTRY_COMPARE(activateSpy.count(), 1);
  }

  void nobodyListeningFailsAtOnce() {
    AppInstanceMessenger client(uniqueName(), nullptr);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.trySendToRunningInstance(QStringLiteral("PAD1")));
    // The name is fresh, so no server exists. The bound shows that the call gives up quickly
    // instead of sitting out a long timeout.
    QVERIFY(timer.elapsed() < 1000);
  }

  void newestInstanceTakesTheNameOver() {
    const QString name = uniqueName();
    AppInstanceMessenger first(name, nullptr);
    AppInstanceMessenger second(name, nullptr);
    QVERIFY(first.startPrimaryServer());
    // Starting succeeds even though the first server is alive and still holds the name; from then
    // on new clients reach the second.
    QVERIFY(second.startPrimaryServer());
    QSignalSpy firstSpy(&first, &AppInstanceMessenger::openPadRequested);
    QSignalSpy secondSpy(&second, &AppInstanceMessenger::openPadRequested);
    // The temporary client is gone when this statement ends, so the message has to arrive without
    // its sender staying alive.
    QVERIFY(AppInstanceMessenger(name, nullptr).trySendToRunningInstance(QStringLiteral("P")));
    QTRY_COMPARE(secondSpy.count(), 1);
    QCOMPARE(firstSpy.count(), 0);
  }

  void socketIsPrivateToTheUser() {
    AppInstanceMessenger server(uniqueName(), nullptr);
    QVERIFY(server.startPrimaryServer());
    const QFileInfo socket(server.serverPath());
    QCOMPARE(socket.absolutePath(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    // Read and write must be off for both group and others; a single bit left in the mask fails
    // the test.
    QVERIFY(!(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)));
  }

  // A second launch of the real program with a device code hands it over and ends.
  void secondLaunchHandsTheDeviceOver() {
    // This has to be the name the real program looks for, so uniqueName() will not do. The private
    // runtime folder keeps it apart from an instance the user may have open.
    AppInstanceMessenger running(QStringLiteral("orvocloud_ipc_Orvocloud"), nullptr);
    QVERIFY(running.startPrimaryServer());
    QSignalSpy openSpy(&running, &AppInstanceMessenger::openPadRequested);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME moved and the XDG overrides removed, the child's data falls under the default
    // .local/share of the temporary home, where the last check looks.
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    // The child must search the same folder as the server above, or it would find nobody and start
    // up normally.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    second.start(QStringLiteral(ORVO_PROGRAM), {QStringLiteral("--id"), QStringLiteral("PAD1")});
    QVERIFY(second.waitForStarted());
    // Spins the event loop while waiting, so the server on this thread can serve the child; a
    // blocking wait would hold it up.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 5000);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE(openSpy.count(), 1);
    QCOMPARE(openSpy.at(0).at(0).toString(), QStringLiteral("PAD1"));
    // No web engine folder means the launch ended before it set up its browser profile.
    QVERIFY(!QDir(home.filePath(QStringLiteral(".local/share/Orvocloud/QtWebEngine"))).exists());
  }
};

QTEST_GUILESS_MAIN(AppInstanceMessengerTest)
#include "AppInstanceMessengerTest.moc"
