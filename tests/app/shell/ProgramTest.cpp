/*
 * Starts the built program as a child process in a temporary home and judges it from outside: by
 * exit code, output, files left behind and settings saved. prepare() sets up the environment
 * before each start, and the tests then either wait for the program to exit or read its output
 * until a known line shows that it has got far enough. Where a test needs to act inside the
 * program, it writes a small QML document that the program loads through ORVO_QT_E2E_FILE, which
 * reports back by exit code, log line or saved setting.
 */
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <QUuid>
#include <csignal>

#include "AppInstanceMessenger.h"

// Runs the real program in a fresh HOME and runtime folder.
// What the process does with the signal: "ignored", "caught" or "default", from /proc.
static QString signalDispositions(pid_t pid, int signalNumber) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  // This text is not one of the three answers, so the caller's comparison fails and its message
  // shows the reason.
  if (!status.open(QIODevice::ReadOnly)) return QStringLiteral("unknown (no /proc entry)");
  // The kernel's masks hold signal n in bit n - 1: SIGHUP, 1, is 0x1 and SIGTERM, 15, is 0x4000.
  const quint64 bit = quint64(1) << (signalNumber - 1);
  bool ignored = false, caught = false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The mask is hexadecimal and follows the seven characters of the label; any bit left after
    // the AND becomes true.
    if (line.startsWith("SigIgn:")) ignored = line.mid(7).trimmed().toULongLong(nullptr, 16) & bit;
    if (line.startsWith("SigCgt:")) caught = line.mid(7).trimmed().toULongLong(nullptr, 16) & bit;
  }
  return ignored ? QStringLiteral("ignored") : caught ? QStringLiteral("caught") : QStringLiteral("default");
}

class ProgramTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home_;

  QStringList filesUnderHome() const {
    QStringList files;
    // Hidden entries have to be asked for, or everything below .local would be missed.
    QDirIterator it(home_->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
  }

  void prepare(QProcess* process, const QStringList& extraEnv = {}) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_->path());
    // The XDG variables take precedence over HOME and would lead the program out of the temporary
    // home; the other two would pass on an end-to-end run from the surrounding environment.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "ORVO_QT_E2E_FILE", "ORVO_QT_E2E_MODE"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Applied last, so a test can put back a variable removed above. Just the first equals sign
    // separates: A=b=c sets A to b=c.
    for (const QString& pair : extraEnv) env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process->setProcessEnvironment(env);
    // Merged, so that waitForOutput also sees what goes to standard error. A test that needs
    // standard output by itself switches back after this call.
    process->setProcessChannelMode(QProcess::MergedChannels);
  }

  // Reads the merged output until the pattern shows up.
  static bool waitForOutput(QProcess* process, QByteArray* seen, const QByteArray& pattern, int timeoutMs = 90000) {
    QElapsedTimer timer;
    timer.start();
    // Ends when the pattern is found, the time is up or the process is gone. The output is
    // gathered in seen, because a pattern may arrive split over two reads.
    while (!seen->contains(pattern) && timer.elapsed() < timeoutMs && process->state() != QProcess::NotRunning) {
      process->waitForReadyRead(200);
      seen->append(process->readAll());
    }
    // Picks up what a process wrote just before it ended; the answer is taken after that.
    seen->append(process->readAll());
    return seen->contains(pattern);
  }

  static void stop(QProcess* process) {
    // Asks with SIGTERM first, so the program can end in order, and kills it after five seconds if
    // it has not.
    process->terminate();
    if (!process->waitForFinished(5000)) {
      process->kill();
      process->waitForFinished(5000);
    }
  }

  QString writeQml(const QByteArray& body) const {
    // The name is fixed, so a second call in one test replaces the first document. The file is
    // closed on return, so its content is complete before the program starts.
    const QString path = home_->filePath(QStringLiteral("e2e.qml"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(body);
    return path;
  }

private slots:
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    QDir().mkpath(home_->filePath(QStringLiteral("run")));
    // Qt expects the runtime folder to be open to its owner alone and complains about wider
    // permissions.
    QFile::setPermissions(home_->filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void buildInfoPrintsOneLineAndCreatesNothing() {
    QProcess process;
    prepare(&process);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Taken after init() has made the run folder, so that one is part of both lists and anything
    // more comes from the program.
    const QStringList before = filesUnderHome();
    process.start(QStringLiteral(ORVO_PROGRAM), {QStringLiteral("--build-info")});
    QVERIFY(process.waitForFinished(90000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY(out.endsWith('\n'));
    // Together with the check that the output ends in a newline, this means exactly one line.
    QCOMPARE(out.count('\n'), 1);
    // The commit may be empty or up to nine hexadecimal digits. The version is written out in
    // full, so this pattern has to change together with the program's version.
    const QRegularExpression line(QStringLiteral("^\\{\"buildTime\":\"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}\","
                                                 "\"commit\":\"[0-9a-f]{0,9}\",\"version\":\"1\\.1\\.98\\.1\"\\}\\n$"));
    QVERIFY2(line.match(QString::fromUtf8(out)).hasMatch(), out.constData());
    QCOMPARE(filesUnderHome(), before);
  }

  void endToEndModeLoadsTheExtraDocument_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");
    // The variable is set but empty in this row, and that must count as no mode given.
    QTest::newRow("default mode") << QString() << QStringLiteral("idle");
    QTest::newRow("given mode") << QStringLiteral("smoke") << QStringLiteral("smoke");
  }
  void endToEndModeLoadsTheExtraDocument() {
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    // The document compares the mode itself and answers by exit code: 7 when it matches, 3 when it
    // does not. Neither is 0, so an ordinary exit cannot pass for a match.
    const QString file = writeQml(QByteArray("import QtQuick\nQtObject { Component.onCompleted: Qt.exit(e2eMode === \"") +
                                  expected.toUtf8() + "\" ? 7 : 3) }\n");
    QProcess process;
    prepare(&process, {QStringLiteral("ORVO_QT_E2E_FILE=") + file, QStringLiteral("ORVO_QT_E2E_MODE=") + mode});
    process.start(QStringLiteral(ORVO_PROGRAM), {});
    QVERIFY(process.waitForFinished(90000));
    QCOMPARE(process.exitCode(), 7);
    QVERIFY(!QDir(home_->filePath(QStringLiteral(".local/share/Orvocloud/QtWebEngine"))).exists());
    // QDir::System lists sockets, so an empty list means that the run left no socket for other
    // instances.
    QVERIFY(QDir(home_->filePath(QStringLiteral("run"))).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty());
  }

  void buildInfoWithAnotherArgumentStartsNormally() {
    // Exit code 7 can come from the document alone, so it proves a normal start; printing the
    // build information ends with 0.
    const QString file = writeQml("import QtQuick\nQtObject { Component.onCompleted: Qt.exit(7) }\n");
    QProcess process;
    prepare(&process, {QStringLiteral("ORVO_QT_E2E_FILE=") + file});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(ORVO_PROGRAM), {QStringLiteral("--build-info"), QStringLiteral("--verbose")});
    QVERIFY(process.waitForFinished(90000));
    QCOMPARE(process.exitCode(), 7);
    QVERIFY(!process.readAllStandardOutput().contains("buildTime"));
  }

  void furtherInstanceTakesTheNextSlot() {
    QProcess first;
    QProcess second;
    prepare(&first);
    prepare(&second);
    QByteArray firstOut, secondOut;
    first.start(QStringLiteral(ORVO_PROGRAM), {});
    // The second program may start only once the first holds slot 0; started together, either
    // could get it.
    QVERIFY2(waitForOutput(&first, &firstOut, "WebEngine storage slot 0"), firstOut.constData());
    second.start(QStringLiteral(ORVO_PROGRAM), {});
    QVERIFY2(waitForOutput(&second, &secondOut, "WebEngine storage slot 1"), secondOut.constData());
    QVERIFY(QDir(home_->filePath(QStringLiteral(".local/share/Orvocloud/QtWebEngine/orvocloud-qt-instance-1"))).exists());
    stop(&second);
    stop(&first);
  }

  // The successor of a restart takes the reserved slot, consumes the reservation and
  // never hands its device code to a running instance.
  void successorTakesTheReservedSlot() {
    const QString leases = home_->filePath(QStringLiteral(".local/share/Orvocloud/QtWebEngine/.profile-leases"));
    // The folder is made by hand, as no program has run in this home yet.
    QVERIFY(QDir().mkpath(leases));
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile reservation(leases + QStringLiteral("/slot-2.restart.json"));
    QVERIFY(reservation.open(QIODevice::WriteOnly));
    // The reservation is valid for 60 seconds, in milliseconds since the epoch. The slot in the
    // file name and the token inside must match the argument given below, 2: and the token.
    reservation.write(QJsonDocument(QJsonObject{{QStringLiteral("token"), token},
                                                {QStringLiteral("expires"),
                                                 double(QDateTime::currentMSecsSinceEpoch() + 60000)}})
                          .toJson(QJsonDocument::Compact));
    // Closing writes out the buffer; the program could otherwise find an empty file.
    reservation.close();

    // Set in the test process too, before the messenger is created, so that the messenger and the
    // program use the same runtime folder.
    qputenv("XDG_RUNTIME_DIR", home_->filePath(QStringLiteral("run")).toLocal8Bit());
    // Plays an instance that is already running. If the program handed its device code on,
    // openPadRequested would fire here and the spy would count it.
    AppInstanceMessenger running(QStringLiteral("orvocloud_ipc_Orvocloud"), nullptr);
    QVERIFY(running.startPrimaryServer());
    QSignalSpy openSpy(&running, &AppInstanceMessenger::openPadRequested);

    QProcess process;
    prepare(&process);
    QByteArray out;
    process.start(QStringLiteral(ORVO_PROGRAM), {QStringLiteral("--id"), QStringLiteral("PAD1"),
                                                 QStringLiteral("--webengine-storage-restart=2:") + token});
    QVERIFY2(waitForOutput(&process, &out, "WebEngine storage slot 2"), out.constData());
    QVERIFY(!reservation.exists());
    QCOMPARE(openSpy.count(), 0);
    stop(&process);
  }

  // In end-to-end mode exit code 931 starts the program again, without a reservation.
  void endToEndRestartStartsTheProgramAgain() {
    // The count in the settings carries over between the runs: the first finds 0, saves 1 and
    // exits with 931; the second finds 1, saves 2 and exits with 0, which ends the chain.
    const QString file = writeQml(
        "import QtQuick\n"
        "QtObject { Component.onCompleted: {\n"
        "  if (SettingsHelper.get('e2eRuns', 0) === 0) { SettingsHelper.save('e2eRuns', 1); Qt.exit(931) }\n"
        "  else { SettingsHelper.save('e2eRuns', 2); Qt.exit(0) } } }\n");
    QProcess process;
    prepare(&process, {QStringLiteral("ORVO_QT_E2E_FILE=") + file});
    process.start(QStringLiteral(ORVO_PROGRAM), {});
    QVERIFY(process.waitForFinished(90000));
    // A process passes on just the low eight bits of its exit code: 931 is 3 * 256 + 163, so 163
    // arrives.
    QCOMPARE(process.exitCode(), 931 & 0xff);
    // The wait below builds a new QSettings at each try, so it sees what the second process has
    // written meanwhile.
    const QString ini = home_->filePath(QStringLiteral(".local/share/Orvocloud.ini"));
    // The second run starts detached: on a loaded machine a cold start takes a while.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("e2eRuns")).toInt(), 2, 120000);
    QVERIFY(!QDir(home_->filePath(QStringLiteral(".local/share/Orvocloud/QtWebEngine"))).exists());
  }

  void aSignalEndsTheProgramInOrder_data() {
    QTest::addColumn<int>("signalNumber");
    // A signal the program was started with ignored (0: none); it stays ignored, and SIGTERM
    // then ends the program.
    QTest::addColumn<int>("ignoredAtStart");
    QTest::newRow("Ctrl+C") << int(SIGINT) << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 0;
    // as `nohup Orvocloud &` starts it: the terminal's end must not end it
    QTest::newRow("SIGHUP, started ignoring it") << int(SIGHUP) << int(SIGHUP);
    // as a script's background job starts
    QTest::newRow("Ctrl+C, started ignoring it") << int(SIGINT) << int(SIGINT);
  }
  void aSignalEndsTheProgramInOrder() {
    QFETCH(int, signalNumber);
    QFETCH(int, ignoredAtStart);
    // The setting is saved from aboutToQuit, which a process killed outright does not reach; it is
    // the proof of an orderly end. The log line tells the test that the document is loaded.
    const QString file = writeQml(
        "import QtQuick\n"
        "QtObject {\n"
        "  property var quit: Connections { target: Qt.application; function onAboutToQuit() { SettingsHelper.save('quitInOrder', 1) } }\n"
        "  Component.onCompleted: console.log('E2E-READY') }\n");
    QProcess process;
    prepare(&process, {QStringLiteral("ORVO_QT_E2E_FILE=") + file});
    // Runs in the child between fork and exec. An ignored signal stays ignored across exec,
    // whereas a handler would be reset, so the program starts as it would under nohup.
    if (ignoredAtStart != 0) process.setChildProcessModifier([ignoredAtStart] { ::signal(ignoredAtStart, SIG_IGN); });
    QByteArray out;
    process.start(QStringLiteral(ORVO_PROGRAM), {});
    // A failed check leaves no program running into the next row.
    const auto ending = qScopeGuard([&] {
      if (process.state() != QProcess::NotRunning) stop(&process);
    });
    // Signalling earlier could hit the program before it has set up its own handling.
    QVERIFY2(waitForOutput(&process, &out, "E2E-READY"), out.constData());
    const pid_t pid = pid_t(process.processId());
    int expected = signalNumber;
    if (ignoredAtStart != 0) {
      // Checked before the signal is sent, so that a program which has replaced the inherited
      // setting fails with a clear message.
      const QString dispositions = signalDispositions(pid, ignoredAtStart);
      QVERIFY2(dispositions == QLatin1String("ignored"),
               qPrintable(QStringLiteral("signal %1, ignored when the program started, is %2 in the running program")
                              .arg(ignoredAtStart).arg(dispositions)));
      // The ignored signal goes first and SIGTERM after it. For SIGHUP the exit code must then be
      // 143 and not 129, which shows that the first signal did not end the program.
      QCOMPARE(::kill(pid, signalNumber), 0);
      expected = SIGTERM;
    }
    QCOMPARE(::kill(pid, expected), 0);
    const bool ended = process.waitForFinished(60000);
    out.append(process.readAll());
    QVERIFY2(ended, qPrintable(QStringLiteral("the program was still running a minute after signal %1:\n%2")
                                   .arg(expected).arg(QString::fromUtf8(out.right(3000)))));
    // The program has to exit by itself; death by the signal would read as CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Follows the shell's custom: SIGINT, 2, gives 130 and SIGTERM, 15, gives 143.
    QCOMPARE(process.exitCode(), 128 + expected);
    const QString ini = home_->filePath(QStringLiteral(".local/share/Orvocloud.ini"));
    QVERIFY2(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("quitInOrder")).toInt() == 1,
             "the program ended without its own clean-up (no about-to-quit)");
  }

  // The refusal is followed by a message box, which nobody closes here.
  void invalidRestartReservationIsRefused() {
    QProcess process;
    prepare(&process);
    QByteArray out;
    // A device code is passed as well, and the refusal must come all the same.
    process.start(QStringLiteral(ORVO_PROGRAM), {QStringLiteral("--webengine-storage-restart=1024:x"),
                                                 QStringLiteral("--id"), QStringLiteral("PAD1")});
    QVERIFY2(waitForOutput(&process, &out, "Invalid WebEngine restart reservation"), out.constData());
    // Covers the output up to the refusal: no storage slot may have been taken before it.
    QVERIFY(!out.contains("WebEngine storage slot"));
    stop(&process);
  }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
