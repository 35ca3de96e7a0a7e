/*
 * Answers HTTP requests over real sockets with what the registered handlers return. Each
 * connection's bytes collect in a property of its socket until serve() has a whole request, which
 * it journals, routes by path and answers. The connection is closed after an answer, so clients
 * open a new one for each request. The server works through signals and needs a running event loop
 * in its thread.
 */
#include "FakeHttpServer.h"

#include <QTcpSocket>

FakeHttpServer::FakeHttpServer() {
  // Port 0 lets the system pick a free port, so several servers can run at once; url() reads the
  // number back.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
  });
}

QString FakeHttpServer::url(const QString& path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

// Compares by prefix, so a path with a query still counts, but so does any longer path that begins
// the same way.
int FakeHttpServer::count(const QByteArray& path) const {
  int n = 0;
  for (const auto& r : journal) n += r.path.startsWith(path) ? 1 : 0;
  return n;
}

void FakeHttpServer::serve(QTcpSocket* socket) {
  // A request may come in several pieces, so earlier bytes are put before the new ones and parsing
  // starts afresh each time.
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  socket->setProperty("buffer", buffer);
  const int end = buffer.indexOf("\r\n\r\n");
  if (end < 0) return;
  FakeRequest request;
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.path = first.value(1);
  for (int i = 1; i < lines.size(); ++i) {
    const int colon = lines[i].indexOf(':');
    if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  const int length = request.headers.value("content-length").toInt();
  // The 4 is the length of the blank line that ends the headers. Without a Content-Length the
  // value is 0, and the request is complete right there.
  if (buffer.size() < end + 4 + length) return;
  request.body = buffer.mid(end + 4, length);
  socket->setProperty("buffer", QByteArray());
  // Journalled before routing, so stalled requests and those answered with 404 are counted too.
  journal.append(request);

  const QByteArray route = request.path.split('?').value(0);
  FakeResponse response;
  if (handlers_.contains(route)) response = handlers_[route](request);
  else response.status = 404;
  if (response.stall) return;
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
  bool hasLength = false;
  for (const auto& h : response.headers) {
    out += h.first + ": " + h.second + "\r\n";
    hasLength = hasLength || h.first.toLower() == "content-length";
  }
  // A handler's own Content-Length is kept, and a 204 gets none because it has no body.
  if (!hasLength && response.status != 204) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (response.cutAfter >= 0) {
    // The announced length stays the whole body: the client sees a cut transfer.
    socket->write(out + response.body.left(response.cutAfter));
    socket->disconnectFromHost();
    return;
  }
  socket->write(out + response.body);
  socket->disconnectFromHost();
}
