/*
 * Checks downloads that ask for a target path first and then write the reply into that file. A
 * path chooser set by each test stands in for the save dialog: it is given the proposed path and
 * returns the one to use. The name and folder tests only look at the proposal, while the transfer
 * tests fetch from a FakeHttpServer and watch the finished and failed signals.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "DownloadHandler.h"
#include "FakeHttpServer.h"

class DownloadHandlerTest : public QObject {
  Q_OBJECT
 private slots:
  void proposesNameFromUrlOrFallback_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("suggested") << "/f/a.bin" << "mine.txt" << "mine.txt";
    // The name is percent-decoded, so the bytes C3 A9 become one é.
    QTest::newRow("last-segment") << "/f/r%C3%A9sum%C3%A9.pdf" << "" << "résumé.pdf";
    // The path ends in a slash and gives no name, so the filename parameter of the query is used.
    QTest::newRow("query") << "/f/?filename=list.xlsx" << "" << "list.xlsx";
    QTest::newRow("fallback") << "/f/" << "" << "download";
    // Only the last part of a suggested name is kept, so it cannot lead out of the proposed
    // folder.
    QTest::newRow("no-folder-escape") << "/f/a.bin" << "../../.profile" << ".profile";
  }
  void proposesNameFromUrlOrFallback() {
    QFETCH(QString, path);
    QFETCH(QString, suggested);
    QFETCH(QString, proposed);
    DownloadHandler handler;
    QString seen;
    // The chooser notes the proposal and returns an empty path, as a cancelled dialog would, so no
    // server is needed.
    handler.setPathChooser([&](const QString& p) { seen = p; return QString(); });
    handler.downloadUrl("http://127.0.0.1:9" + path, suggested);
    QCOMPARE(QFileInfo(seen).fileName(), proposed);
  }

  // The save dialog starts in the download folder, or in the home folder when there is none.
  void proposesAnExistingFolder_data() {
    QTest::addColumn<bool>("hasDownloads");
    QTest::addColumn<QString>("folder");
    QTest::newRow("download folder") << true << "/Downloads";
    QTest::newRow("no download folder") << false << "";
  }
  void proposesAnExistingFolder() {
    QFETCH(bool, hasDownloads);
    QFETCH(QString, folder);
    QTemporaryDir home;
    if (hasDownloads) QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
    // QStandardPaths finds the download folder through HOME and the configuration folder. Both are
    // turned to the temporary home, so the user's own folder settings play no part.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    DownloadHandler handler;
    QString seen;
    handler.setPathChooser([&](const QString& p) { seen = p; return QString(); });
    handler.downloadUrl("http://127.0.0.1:9/f/a.bin");
    // The environment is put back before the check, because a failing QVERIFY2 leaves the function
    // at once.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QVERIFY2(seen == home.path() + folder + "/a.bin",
             qPrintable(QStringLiteral("The dialog was proposed %1, not a file in %2").arg(seen, home.path() + folder)));
  }

  void invalidUrlFails() {
    DownloadHandler handler;
    QSignalSpy failed(&handler, &DownloadHandler::downloadFailed);
    handler.downloadUrl("not a url");
    // The failure is reported within the call itself, so there is no waiting for the signal.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QString("无效的下载链接"));
  }

  void savesTheFile() {
    FakeHttpServer server;
    server.on("/f/a.bin", [](const FakeRequest&) { FakeResponse r; r.body = "PAYLOAD"; return r; });
    QTemporaryDir dir;
    DownloadHandler handler;
    handler.setPathChooser([&](const QString&) { return dir.filePath("a.bin"); });
    QSignalSpy finished(&handler, &DownloadHandler::downloadFinished);
    handler.downloadUrl(server.url("/f/a.bin"));
    QVERIFY(finished.wait(5000));
    QFile file(dir.filePath("a.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("PAYLOAD"));
  }

  void secondDownloadReplacesTheFirst() {
    FakeHttpServer server;
    // The stalled reply keeps the first download running until the second one replaces it.
    server.on("/slow", [](const FakeRequest&) { FakeResponse r; r.stall = true; return r; });
    server.on("/fast", [](const FakeRequest&) { FakeResponse r; r.body = "B"; return r; });
    QTemporaryDir dir;
    DownloadHandler handler;
    QString next = dir.filePath("first.bin");
    // The chooser reads this variable at each call, so changing it gives the second download
    // another target.
    handler.setPathChooser([&](const QString&) { return next; });
    QSignalSpy failed(&handler, &DownloadHandler::downloadFailed);
    QSignalSpy finished(&handler, &DownloadHandler::downloadFinished);
    handler.downloadUrl(server.url("/slow"));
    QTRY_COMPARE(server.count("/slow"), 1);
    // The target file exists as soon as the request is under way, before any data has come, so an
    // abandoned download has a file to clear away.
    QVERIFY(QFile::exists(dir.filePath("first.bin")));
    next = dir.filePath("second.bin");
    handler.downloadUrl(server.url("/fast"));
    QVERIFY(!QFile::exists(dir.filePath("first.bin")));  // the partial file went first
    QVERIFY(finished.wait(5000));
    QCOMPARE(failed.size(), 0);  // the aborted reply reports nothing
  }

  void networkErrorFailsOnceAndRemovesFile() {
    FakeHttpServer server;
    server.on("/cut", [](const FakeRequest&) {
      FakeResponse r;
      r.body = QByteArray(1000, 'x');
      // The server announces 1000 bytes and drops the connection after 10, which the client sees
      // as an error.
      r.cutAfter = 10;
      return r;
    });
    QTemporaryDir dir;
    DownloadHandler handler;
    handler.setPathChooser([&](const QString&) { return dir.filePath("cut.bin"); });
    QSignalSpy failed(&handler, &DownloadHandler::downloadFailed);
    handler.downloadUrl(server.url("/cut"));
    QVERIFY(failed.wait(5000));
    // A cut transfer can raise more than one event; the extra wait would let a second failure
    // signal show up.
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!QFile::exists(dir.filePath("cut.bin")));
  }
};

QTEST_MAIN(DownloadHandlerTest)
#include "DownloadHandlerTest.moc"
