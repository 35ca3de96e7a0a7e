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
    QTest::newRow("last-segment") << "/f/r%C3%A9sum%C3%A9.pdf" << "" << "résumé.pdf";
    QTest::newRow("query") << "/f/?filename=list.xlsx" << "" << "list.xlsx";
    QTest::newRow("fallback") << "/f/" << "" << "download";
    QTest::newRow("no-folder-escape") << "/f/a.bin" << "../../.profile" << ".profile";
  }
  void proposesNameFromUrlOrFallback() {
    QFETCH(QString, path);
    QFETCH(QString, suggested);
    QFETCH(QString, proposed);
    DownloadHandler handler;
    QString seen;
    handler.setPathChooser([&](const QString& p) { seen = p; return QString(); });
    handler.downloadUrl("http://127.0.0.1:9" + path, suggested);
    QCOMPARE(QFileInfo(seen).fileName(), proposed);
  }

  void invalidUrlFails() {
    DownloadHandler handler;
    QSignalSpy failed(&handler, &DownloadHandler::downloadFailed);
    handler.downloadUrl("not a url");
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
    server.on("/slow", [](const FakeRequest&) { FakeResponse r; r.stall = true; return r; });
    server.on("/fast", [](const FakeRequest&) { FakeResponse r; r.body = "B"; return r; });
    QTemporaryDir dir;
    DownloadHandler handler;
    QString next = dir.filePath("first.bin");
    handler.setPathChooser([&](const QString&) { return next; });
    QSignalSpy failed(&handler, &DownloadHandler::downloadFailed);
    QSignalSpy finished(&handler, &DownloadHandler::downloadFinished);
    handler.downloadUrl(server.url("/slow"));
    QTRY_COMPARE(server.count("/slow"), 1);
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
      r.cutAfter = 10;
      return r;
    });
    QTemporaryDir dir;
    DownloadHandler handler;
    handler.setPathChooser([&](const QString&) { return dir.filePath("cut.bin"); });
    QSignalSpy failed(&handler, &DownloadHandler::downloadFailed);
    handler.downloadUrl(server.url("/cut"));
    QVERIFY(failed.wait(5000));
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!QFile::exists(dir.filePath("cut.bin")));
  }
};

QTEST_MAIN(DownloadHandlerTest)
#include "DownloadHandlerTest.moc"
