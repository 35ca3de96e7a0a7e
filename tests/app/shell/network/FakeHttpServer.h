#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for the client tests: each request is
// journalled, and a handler per path decides the answer (or none, to stall).
struct FakeRequest {
  QByteArray method;
  QByteArray path;  // with the query
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
};

struct FakeResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool stall = false;  // accept and never answer
  int cutAfter = -1;  // send only this many body bytes, then drop the connection
};

class FakeHttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<FakeResponse(const FakeRequest&)>;
  FakeHttpServer();
  QString url(const QString& path) const;
  void on(const QByteArray& path, Handler handler) { handlers_[path] = std::move(handler); }
  QList<FakeRequest> journal;
  int count(const QByteArray& path) const;

 private:
  void serve(QTcpSocket* socket);
  QTcpServer server_;
  QMap<QByteArray, Handler> handlers_;
};
