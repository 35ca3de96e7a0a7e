/*
 * Starts the built program as a child process with a QML driver script and judges it from outside.
 * The program's hosts point at a small HTTP server inside the test, which answers with fixed JSON
 * and notes each request. The script prints lines starting with E2E_ and leaves images in the
 * artifact directory; the tests compare those, the exit code, the settings file and the request
 * journal. The server shares the test's thread, so the event loop must keep running while the
 * program does. Home directory, server and journal are shared by all runs of the class.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// Runs the real program on "/main" against a small loopback service that
// answers the main window's requests with canned replies and keeps a journal.
class MainWindowProgramTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  QTcpServer server_;
  // Never cleared between runs, so a search or count covers the requests of earlier test functions
  // too.
  QStringList journal_;  // "METHOD target body"

  // Matches the end of the path, so the prefix before it does not matter. An unlisted path gets a
  // successful reply with null data, so the program never sees an HTTP error from here.
  static QByteArray replyFor(const QString& path) {
    if (path.endsWith(QStringLiteral("/user/getUserInfo")))
      return R"({"code":200,"data":{"userId":42,"token":"tok-9876","mobilePhone":"a+b@example.com","nickName":"Ann",)"
             R"("replacementCount":2,"storageUsedAvail":70,"storageCapacityLimit":100}})";
    if (path.endsWith(QStringLiteral("/qzGoogle2fa/status"))) return R"({"code":200,"data":{"bind2FA":false}})";
    if (path.endsWith(QStringLiteral("/userTeam/userInfo")))
      return R"({"code":200,"data":{"isTeamSubUser":1,"permissionList":[],)"
             R"("teams":[{"id":7,"teamName":"Team 7","isSuperAdminGroup":false}]}})";
    if (path.endsWith(QStringLiteral("/vpopDialog/getUserActiveBanner"))) return R"({"code":200,"data":[]})";
    if (path.endsWith(QStringLiteral("/pcVersion/pcCheckForceUpdateInfo")))
      return R"({"code":200,"data":{"versionCode":1}})";
    return R"({"code":200,"data":null})";
  }

  void serve(QTcpSocket* socket) {
    // One buffer per connection, because a request may arrive in several pieces. Both handlers
    // share it, and it is freed when the connection closes.
    QByteArray* buffer = new QByteArray;
    connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
      delete buffer;
      socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const int end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = buffer->left(end);
      // Header names may come in any case, and the m flag lets ^ match at the start of each header
      // line. Without the header the body counts as empty.
      const QRegularExpressionMatch length =
          QRegularExpression(QStringLiteral("(?im)^content-length:\\s*(\\d+)")).match(QString::fromLatin1(head));
      const int bodyLength = length.hasMatch() ? length.captured(1).toInt() : 0;
      // The 4 is the blank line's "\r\n\r\n". With a head of 50 bytes and a body of 26, the
      // request is complete at 80 bytes; until then the handler waits for more.
      if (buffer->size() < end + 4 + bodyLength) return;
      const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
      const QString target = QString::fromLatin1(requestLine.value(1));
      const QByteArray body = buffer->mid(end + 4, bodyLength);
      // Drops the finished request, so that the next one on the same connection starts at the
      // front of the buffer.
      buffer->remove(0, end + 4 + bodyLength);
      journal_ << QString::fromLatin1(requestLine.value(0)) + QLatin1Char(' ') + target + QLatin1Char(' ') +
                      QString::fromUtf8(body);
      // The reply is chosen without the query, while the journal keeps it for the checks.
      const QByteArray reply = replyFor(target.section(QLatin1Char('?'), 0, 0));
      // The connection stays open after the reply, so Content-Length is what tells the client
      // where the body ends.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
    });
  }

  QString artifactDir() const {
    const QString dir = QStringLiteral(ORVO_ARTIFACT_DIR);
    QDir().mkpath(dir);
    return dir;
  }

  // Copies the driver script into the temporary home with the artifact path filled in. An empty
  // result means that a file could not be opened. The copy is closed on return, so it is fully
  // written before the program starts.
  QString writeScript() const {
    QFile source(QStringLiteral(ORVO_E2E_SOURCE));
    if (!source.open(QIODevice::ReadOnly)) return {};
    QByteArray text = source.readAll();
    text.replace("@ARTIFACTS@", artifactDir().toUtf8());
    const QString path = home_.filePath(QStringLiteral("main_e2e.qml"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(text);
    return path;
  }

  // Compares only the start of an entry, so a check can leave out the body or the end of the
  // query.
  bool journalHas(const QString& prefix) const {
    for (const QString& line : journal_)
      if (line.startsWith(prefix)) return true;
    return false;
  }

  // Runs the program with the driver script in the given mode; answers its output.
  QByteArray runProgram(const QString& mode, int* exitCode) {
    const QString script = writeScript();
    // On this return, and when the program does not start, exitCode is left alone; callers set it
    // to -2 beforehand to tell this from a real exit.
    if (script.isEmpty()) return {};
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    // With these unset the program falls back to the standard directories below HOME, which is why
    // the settings file is later sought under .local/share.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("ORVO_QT_E2E_MODE"), mode);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
    // Without a display the program draws offscreen; with one, an inherited platform choice is
    // removed so that Qt picks its own.
    if (!env.contains(QStringLiteral("DISPLAY"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("ORVO_QT_E2E_FILE"), script);
    // Every host is the loopback service; the closed port 9 stands for the analytics host.
    for (const char* name : {"ORVO_API_HOST", "ORVO_WEB_HOST", "ORVO_WEBSITE_HOST", "ORVO_AUTOMATION_HOST", "ORVO_SDK_HOST"})
      env.insert(QString::fromLatin1(name), base);
    env.insert(QStringLiteral("ORVO_ANALYTICS_HOST"), QStringLiteral("http://127.0.0.1:9"));

    QProcess process;
    process.setProcessEnvironment(env);
    // Puts messages and errors into one stream, so the driver's lines and QML warnings can be
    // searched together.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray out;
    connect(&process, &QProcess::readyRead, this, [&] { out += process.readAll(); });
    process.start(QStringLiteral(ORVO_PROGRAM), {});
    if (!process.waitForStarted()) return {};
    // Waits with the event loop running. A blocking waitForFinished would stop the server in this
    // same thread, and the program's requests would stay unanswered.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
      process.kill();
      process.waitForFinished(5000);
    }
    // Fetches what is left in the pipe after the end. A run that crashed or was killed after the
    // minute then reports -1.
    out += process.readAll();
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QFile logFile(artifactDir() + QStringLiteral("/program-") + mode + QStringLiteral(".log"));
    if (logFile.open(QIODevice::WriteOnly)) logFile.write(out);
    return out;
  }


private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    QDir().mkpath(home_.filePath(QStringLiteral("run")));
    // The runtime directory must belong to its owner alone; Qt complains about wider permissions.
    QFile::setPermissions(home_.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Port 0 lets the system choose a free port, so runs side by side do not collide.
    QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
  }

  // "exit": the close button with a remembered "exit"; "close": a close from the
  // system with no other window, which ends the program instead of leaving it
  // running unseen.
  void closingEndsTheProgram_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("remembered exit") << QStringLiteral("exit");
    QTest::newRow("system close") << QStringLiteral("close");
  }
  void closingEndsTheProgram() {
    QFETCH(QString, mode);
    int exitCode = -2;
    const QString log = QString::fromUtf8(runProgram(mode, &exitCode));
    // Checked before the exit code, so that a program which ended early for another reason does
    // not pass as closed.
    QVERIFY2(log.contains(QStringLiteral("E2E_CLOSING")), qPrintable(log));
    QCOMPARE(exitCode, 0);
  }

  // One long run covers many features, then the collected output is checked line by line. The
  // expected exit code is 163, as Unix passes on only the low eight bits of 931.
  void mainWindowRunsWithoutQmlErrors() {
    int exitCode = -2;
    const QString log = QString::fromUtf8(runProgram(QStringLiteral("main"), &exitCode));

    // A locale change restarts the program (931) and the second run marks the file.
    QCOMPARE(exitCode, 931 & 0xff);
    const QString ini = home_.filePath(QStringLiteral(".local/share/Orvocloud.ini"));
    // The first process has ended by now, so the file is where the second run can be seen. Each
    // poll builds a new QSettings and reads the file again, and the server goes on answering
    // meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("e2eRun")).toInt(), 2, 30000);

    QVERIFY2(log.contains(QStringLiteral("E2E_DONE")), qPrintable(log));
    const QRegularExpression qmlProblem(QStringLiteral("(qrc:/qml/|file://)\\S+:\\d+"));
    QVERIFY2(!qmlProblem.match(log).hasMatch(), qPrintable(qmlProblem.match(log).captured(0) + "\n" + log));

    // A team sub-account with no permissions sees what needs none.
    QVERIFY2(log.contains(QStringLiteral("E2E_MENU device,plugin_market,,rom_store,team,develop\n")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_STORED [] 1 0")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_CLOUD 70")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_BANNER true")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_PAGE 3")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_IMAGECHECK again=false other=true")), qPrintable(log));
    // Counts over the whole journal, so one more such request from any run fails here.
    QCOMPARE(journal_.filter(QStringLiteral("/tovask/checkImageToUpload")).size(), 2);
    // The same base that the program was given as its web host; it is built at run time because
    // the port differs each time.
    const QString web = QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    QVERIFY2(log.contains(QStringLiteral("E2E_CHOSEN rom_store page=1 ") + web + QStringLiteral("/img-market\n")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_TEAMPAGE rom_store,team page=1 ") + web + QStringLiteral("/team/settings\n")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_ICONONLY true popup=true stored=true")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_PERSONAL [] 0 page=0")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_DIALOG true")), qPrintable(log));
    // No tray on this display: minimised, never hidden.
    QVERIFY2(log.contains(QStringLiteral("E2E_TRAY false hidden=false")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("E2E_SWITCH 1 new=true old-down=true")), qPrintable(log));
    // The new window asks for the other account.
    QVERIFY(journalHas(QStringLiteral("GET /ravcloud/api/user/getUserInfo?mobilePhone=c%40example.com")));

    // The plus sign must arrive as %2B, since a bare plus in a query is commonly read as a space.
    QVERIFY2(journalHas(QStringLiteral("GET /ravcloud/api/user/getUserInfo?mobilePhone=a%2Bb%40example.com")),
             qPrintable(journal_.join(QLatin1Char('\n'))));
    QVERIFY(journalHas(QStringLiteral("GET /ravcloud/api/qzGoogle2fa/status")));
    QVERIFY(journalHas(QStringLiteral("POST /ravcloud/api/user/updateUserLocale {\"updateDefLanguage\":true}")));
    // Ends at the equals sign to leave the program's version number open.
    QVERIFY(journalHas(QStringLiteral("GET /ravcloud/api/pcVersion/pcCheckForceUpdateInfo?channelName=mac&versionCode=")));
    // "Ann" comes from the canned user reply, so this shows that the reply reached the settings
    // file.
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("nickName")).toString(), QStringLiteral("Ann"));

    const QImage light(artifactDir() + QStringLiteral("/main-light.png"));
    const QImage dark(artifactDir() + QStringLiteral("/main-dark.png"));
    // A missing or unreadable file loads as a null image, so this also proves that the picture was
    // written.
    QVERIFY(!light.isNull());
    QVERIFY(!dark.isNull());
    // Equal size with different pixels shows that the theme changed the colours and not the
    // window.
    QCOMPARE(light.size(), dark.size());
    QVERIFY(light != dark);
    QVERIFY(!QImage(artifactDir() + QStringLiteral("/settings-light.png")).isNull());
    QVERIFY(journalHas(QStringLiteral("GET /ravcloud/api/appVersion/checkUpdateInfo?channelName=app")));
  }
};

// The windows belong to the child process, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(MainWindowProgramTest)
#include "MainWindowProgramTest.moc"
