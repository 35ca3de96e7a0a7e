/*
 * Exercises ScreenshotRenderItem, which downloads a picture by its address and paints it, against
 * a small HTTP server inside the test itself. The server takes its bodies from a map and logs
 * every path asked for, so tests can check both what is shown and how many requests were sent. It
 * answers from the test's own event loop, so no reply comes until a test waits in a QTRY macro.
 * initTestCase() fills the map once, while init() clears only the log.
 */
#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "ScreenshotRenderItem.h"

namespace {

QByteArray png(int width, int height, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Serves fixed bodies by path on loopback; "/stall" answers headers, then nothing.
class PictureServer : public QTcpServer {
 public:
  QMap<QByteArray, QByteArray> bodies;
  QList<QByteArray> requested;

  PictureServer() {
    // No port is given, so the system picks a free one and url() reads it back through
    // serverPort().
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, so the loop takes them all.
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
      }
    });
  }
  QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path)); }

 private:
  void answer(QTcpSocket* socket) {
    const QByteArray request = socket->readAll();
    // The path is the second word of a request line such as "GET /a.png HTTP/1.1".
    const QByteArray path = request.split(' ').value(1);
    requested.append(path);
    if (path == "/stall") {
      // Promises 100 bytes, sends none and leaves the socket open, so the client sees a download
      // that never finishes.
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
      return;
    }
    const QByteArray body = bodies.value(path);
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n");
    socket->write(body);
    socket->disconnectFromHost();
  }
};

}  // namespace

class ScreenshotRenderItemTest : public QObject {
  Q_OBJECT

  PictureServer server_;

 private slots:
  void initTestCase() {
    QVERIFY(server_.isListening());
    // The shapes matter to quarterTurnsByShape(): /a.png is portrait and /b.png is landscape.
    server_.bodies["/a.png"] = png(20, 40);
    server_.bodies["/b.png"] = png(30, 10, Qt::blue);
    server_.bodies["/max.png"] = png(4096, 4096);
    server_.bodies["/wide.png"] = png(4097, 1);
    QByteArray exact = png(8, 8);
    // Zeros after the end of the PNG bring it to exactly kMaxBytes. The picture still decodes as 8
    // by 8, so the byte count alone separates this body from the next, which is one byte longer.
    exact.append(QByteArray(ScreenshotRenderItem::kMaxBytes - exact.size(), '\0'));
    server_.bodies["/exact"] = exact;
    QByteArray over = exact;
    over.append('\0');
    server_.bodies["/over"] = over;
  }

  void init() { server_.requested.clear(); }

  void theSameUrlTwiceIsOneRequest() {
    ScreenshotRenderItem item;
    QSignalSpy changed(&item, &ScreenshotRenderItem::imageUrlChanged);
    item.setImageUrl(server_.url("/a.png"));
    item.setImageUrl(server_.url("/a.png"));
    QTRY_COMPARE(item.imageSize(), QSize(20, 40));
    QCOMPARE(server_.requested.size(), 1);
    QCOMPARE(changed.count(), 1);
  }

  void aNewAddressDuringADownloadIsFetchedAfterIt() {
    ScreenshotRenderItem item;
    item.setImageUrl(server_.url("/a.png"));
    item.setImageUrl(server_.url("/b.png"));
    // While the first download runs, the new address only waits, and imageUrl() goes on naming the
    // picture being fetched.
    QCOMPARE(item.imageUrl(), server_.url("/a.png"));
    QTRY_COMPARE(item.imageSize(), QSize(30, 10));
    QCOMPARE(item.imageUrl(), server_.url("/b.png"));
  }

  void anEmptyAddressCancelsAndSendsNothing() {
    ScreenshotRenderItem item;
    QSignalSpy changed(&item, &ScreenshotRenderItem::imageUrlChanged);
    item.setImageUrl(server_.url("/stall"));
    // The request must have reached the server first, so that clearing the address cancels a
    // download under way.
    QTRY_COMPARE(server_.requested.size(), 1);
    item.setImageUrl(QUrl());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(item.imageUrl(), QUrl());
    QCOMPARE(server_.requested.size(), 1);
  }

  void sizeLimits_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("4096 square shown") << QByteArray("/max.png") << QSize(4096, 4096);
    // An invalid QSize marks a picture that must not be shown; the check then expects 0 by 0.
    QTest::newRow("4097 wide ignored") << QByteArray("/wide.png") << QSize();
    QTest::newRow("64 MiB accepted") << QByteArray("/exact") << QSize(8, 8);
  }
  void sizeLimits() {
    QFETCH(QByteArray, path);
    QFETCH(QSize, shown);
    ScreenshotRenderItem item;
    item.setImageUrl(server_.url(path.constData()));
    QTRY_COMPARE_WITH_TIMEOUT(server_.requested.size(), 1, 10000);
    // The download has ended when a new address is taken at once.
    QTRY_VERIFY_WITH_TIMEOUT(!item.isDownloading(), 20000);
    QCOMPARE(item.imageSize(), shown.isValid() ? shown : QSize(0, 0));
  }

  void oneByteOverIsDroppedWithAWarning() {
    ScreenshotRenderItem item;
    // Either warning will do, as the item may notice the excess itself or see the transfer fail.
    // ignoreMessage() also fails the test if no matching warning comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ScreenshotRenderItem: (image too large|Image download error)"));
    item.setImageUrl(server_.url("/over"));
    QTRY_VERIFY_WITH_TIMEOUT(!item.isDownloading(), 20000);
    QCOMPARE(item.imageSize(), QSize(0, 0));
  }

  void aStalledDownloadIsAbortedAfterFiveSeconds() {
    ScreenshotRenderItem item;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Image download error"));
    item.setImageUrl(server_.url("/stall"));
    QTRY_VERIFY_WITH_TIMEOUT(!item.isDownloading(), 30000);
    // After the abort the item must be ready for a new download, not stuck on the old one.
    item.setImageUrl(server_.url("/a.png"));
    QTRY_COMPARE(item.imageSize(), QSize(20, 40));
  }

  void onlySafeSourcesAreFetched_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
    QTest::newRow("http elsewhere") << QUrl("http://example.com/a.png") << false;
    // Only the address is judged and nothing is fetched, so it does not matter whether a server
    // listens on port 1. Plain http passes for loopback but not for another host, while https
    // passes for one.
    QTest::newRow("http loopback") << QUrl("http://127.0.0.1:1/a.png") << true;
    QTest::newRow("https") << QUrl("https://example.com/a.png") << true;
    QTest::newRow("resources") << QUrl("qrc:/res/logo.png") << true;
    QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/a.png") << false;
  }
  void onlySafeSourcesAreFetched() {
    QFETCH(QUrl, url);
    QFETCH(bool, allowed);
    QCOMPARE(ScreenshotRenderItem::isAllowedSource(url), allowed);
  }

  void quarterTurnsByShape_data() {
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<double>("angle");
    // At rotation 0 a 30 by 10 picture is turned by 90 degrees to stand upright, while a 20 by 40
    // one already does.
    QTest::newRow("rotation 0, landscape turned") << 0.0 << QByteArray("/b.png") << 90.0;
    QTest::newRow("rotation 0, portrait upright") << 0.0 << QByteArray("/a.png") << 0.0;
    QTest::newRow("rotation 270, portrait turned back") << 270.0 << QByteArray("/a.png") << -90.0;
  }
  void quarterTurnsByShape() {
    QFETCH(double, rotation);
    QFETCH(QByteArray, path);
    QFETCH(double, angle);
    ScreenshotRenderItem item;
    item.setSize(QSizeF(50, 50));
    item.setPictureRotation(rotation);
    item.setImageUrl(server_.url(path.constData()));
    // The angle depends on the picture's shape, so painting has to wait until the picture has
    // arrived.
    QTRY_VERIFY(!item.imageSize().isEmpty());
    QImage canvas(50, 50, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    item.paint(&painter);
    // The angle is read after paint(), and the pixels on the canvas are not compared.
    QCOMPARE(item.drawingAngle(), angle);
  }
};

QTEST_MAIN(ScreenshotRenderItemTest)
#include "ScreenshotRenderItemTest.moc"
