/*
 * Sends the interface's HTTP requests and reports each outcome through the caller's callable. A
 * request first passes the cache rules in send, then sendAttempt puts it on the wire and calls
 * itself again after a failure until the attempts run out. Downloads leave this path early and run
 * as a thread pool task, steered by a shared atomic stop value. The caller's target and callable
 * may be destroyed at any moment, so both are held as guarded pointers and checked again after
 * signals and waits.
 */
#include "Network.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "NetworkCallable.h"
#include "NetworkDownload.h"
#include "NetworkErrorText.h"
#include "NetworkLog.h"
#include "NetworkType.h"

Network* Network::getInstance() {
  static Network* instance = new Network;  // lives for the process
  return instance;
}

Network::Network()
    : cacheDir_(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/network")) {}

void Network::setTimeout(int value) {
  if (value == timeout_) return;
  timeout_ = value;
  emit timeoutChanged();
}
void Network::setRetry(int value) {
  if (value == retry_) return;
  retry_ = value;
  emit retryChanged();
}
void Network::setCacheDir(const QString& dir) {
  if (dir == cacheDir_) return;
  cacheDir_ = dir;
  emit cacheDirChanged();
}
void Network::setOpenLog(bool on) {
  if (on == openLog_) return;
  openLog_ = on;
  emit openLogChanged();
}

NetworkParams* Network::make(const QString& url, NetworkParams::Type type, NetworkParams::Method method) {
  auto* params = new NetworkParams(url, type, method, this);
  // Without this the JavaScript garbage collector could claim the object, since it is returned to
  // QML from an invokable method.
  QQmlEngine::setObjectOwnership(params, QQmlEngine::CppOwnership);
  return params;
}

QString Network::userAgent() const {
  return QStringLiteral("Mozilla/5.0 %1/%2")
      .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
}

QString Network::cachePath(const QString& key) const {
  // Creates the folder on every lookup, so a changed cache directory needs no setup, and even
  // hasCache leaves the folder behind.
  QDir().mkpath(cacheDir_);
  return cacheDir_ + QLatin1Char('/') + key;
}

bool Network::hasCache(const QString& key) const { return QFile::exists(cachePath(key)); }

QString Network::readCache(const QString& key) const {
  QFile file(cachePath(key));
  // An unreadable file gives an empty string, the same as a stored empty response; hasCache is
  // what tells the two apart.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(QByteArray::fromBase64(file.readAll()));
}

void Network::saveCache(const QString& key, const QString& result) const {
  QFile file(cachePath(key));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(result.toUtf8().toBase64());
}

// One request on its way: the fixed description and the caller's end.
struct Network::Sending {
  NetworkRequest request;
  QPointer<QObject> target;
  // A guarded pointer is null both when no target was given and when the target has died. This
  // flag separates the two, so a request without a target isn't taken for an abandoned one.
  bool hasTarget = false;
  QPointer<NetworkCallable> callable;
  bool targetGone() const { return hasTarget && !target; }
  void finish() const {
    if (callable) emit callable->finish();
  }
};

void Network::intercept(NetworkParams* params, NetworkCallable* callable) {
  if (!params || !interceptor_.isCallable()) return;
  // Wrapping the builder for JavaScript needs an engine, taken from the callable or else from the
  // builder itself. With neither, the interceptor is skipped. One that throws is only logged, and
  // the request still goes out.
  QJSEngine* engine = callable ? qjsEngine(callable) : nullptr;
  if (!engine) engine = qjsEngine(params);
  if (!engine) return;
  const QJSValue result = interceptor_.call({engine->newQObject(params)});
  if (result.isError()) qWarning() << "Network interceptor failed:" << result.toString();
}

void Network::send(const NetworkRequest& request, QPointer<QObject> target, bool hasTarget, NetworkCallable* callable) {
  if (request.download) return startDownload(request, target, hasTarget, callable);
  // Shared with the reply's handler, so the request and its guards survive this call and carry
  // over to each retry.
  auto sending = std::make_shared<Sending>();
  sending->request = request;
  sending->target = target;
  sending->hasTarget = hasTarget;
  sending->callable = callable;
  if (callable) {
    // Forgets a cancel left from an earlier use of the same callable. The start handler may then
    // cancel or even delete it, so the guarded pointer is tested before the raw one is used.
    callable->resetCancelRequest();
    emit callable->start();
    if (sending->callable && callable->isCancelRequested()) return sending->finish();
  }
  const QString& key = request.cacheKey;
  const bool alive = !sending->targetGone();
  if (request.cacheMode == NetworkType::FirstCacheThenRequest && hasCache(key) && alive && sending->callable)
    emit sending->callable->cache(readCache(key));
  // A hit ends here without any network traffic, while a miss falls through to the request. The
  // mode above differs in that it reports the cached text and still sends.
  if (request.cacheMode == NetworkType::IfNoneCacheRequest && hasCache(key)) {
    if (alive && sending->callable) {
      emit sending->callable->cache(readCache(key));
      emit sending->callable->finish();
    }
    return;
  }
  sendAttempt(sending, 0);
}

void Network::startDownload(const NetworkRequest& request, QPointer<QObject> target, bool hasTarget,
                            NetworkCallable* callable) {
  if (callable) callable->resetCancelRequest();
  // Why a running download stops, set here on this thread and read by the task.
  auto stop = std::make_shared<std::atomic<int>>(NetworkDownload::kRunning);
  // The connections that set it live as long as the download.
  auto* watch = new QObject(this);
  if (callable) {
    connect(callable, &NetworkCallable::cancelRequested, watch, [stop] { *stop = NetworkDownload::kCancelled; });
    if (callable->isCancelRequested()) *stop = NetworkDownload::kCancelled;
  }
  // A live target stops the download when it is destroyed. One that was given but is already gone
  // makes the task start out aborted.
  if (target) {
    connect(target, &QObject::destroyed, watch, [stop] {
      qDebug() << "Download aborted due to target destruction.";
      // The exchange succeeds only while the value is still running, so a cancel by the user isn't
      // overwritten by a later abort.
      int running = NetworkDownload::kRunning;
      stop->compare_exchange_strong(running, NetworkDownload::kAborted);
    });
  } else if (hasTarget) {
    *stop = NetworkDownload::kAborted;
  }
  connect(qApp, &QCoreApplication::aboutToQuit, watch, [stop] {
    qDebug() << "Download aborted due to application quitting.";
    int running = NetworkDownload::kRunning;
    stop->compare_exchange_strong(running, NetworkDownload::kAborted);
  });
  QThreadPool::globalInstance()->start(new NetworkDownload(request, callable, stop, watch));
}

void Network::sendAttempt(std::shared_ptr<const Sending> sending, int attempt) {
  const NetworkRequest& request = sending->request;
  const QPointer<NetworkCallable> callable = sending->callable;
  if (sending->targetGone() || (callable && callable->isCancelRequested())) return sending->finish();
  const QNetworkRequest netRequest = request.toNetworkRequest();
  QNetworkReply* reply = nullptr;
  // The parts are built afresh for each attempt, because they belong to the reply and are deleted
  // with it.
  if (QHttpMultiPart* parts = request.makeMultipart()) {
    reply = manager_.sendCustomRequest(netRequest, request.verb, parts);
    if (reply)
      parts->setParent(reply);
    else
      delete parts;
    if (reply && callable) {
      connect(reply, &QNetworkReply::uploadProgress, callable, [callable](qint64 sent, qint64 total) {
        if (sent != 0 && total != 0) emit callable->uploadProgress(sent, total);
      });
    }
  } else if (!request.hasBody) {
    reply = manager_.sendCustomRequest(netRequest, request.verb);
  } else {
    reply = manager_.sendCustomRequest(netRequest, request.verb, request.body);
  }
  if (!reply) {
    if (callable) emit callable->error(-1, QStringLiteral("request failed to start"), QString());
    return sending->finish();
  }
  // Logged for the first attempt only, so a request with retries has one start entry.
  if (attempt == 0 && request.openLog) NetworkLog::requestStart(request);

  // An abort reaches the finished handler as an ordinary network error. This flag marks it as
  // deliberate, so it is neither retried nor reported as a timeout.
  auto aborted = std::make_shared<bool>(false);
  auto abort = [reply, aborted] {
    if (reply->isRunning()) {
      *aborted = true;
      reply->abort();
    }
  };
  // Using the reply as context drops these connections when it is deleted, so abort can't run on a
  // dead reply.
  if (callable) connect(callable, &NetworkCallable::cancelRequested, reply, abort);
  if (sending->target) connect(sending->target, &QObject::destroyed, reply, abort);
  connect(qApp, &QCoreApplication::aboutToQuit, reply, abort);
  if (callable && callable->isCancelRequested()) abort();

  connect(reply, &QNetworkReply::finished, this, [=]() {
    reply->deleteLater();
    QString result;
    // A HEAD response has no body, so its headers become the result as one JSON object, such as
    // {"Content-Length":"12"}. A repeated name keeps its last value.
    if (request.head) {
      QJsonObject headers;
      for (const auto& pair : reply->rawHeaderPairs())
        headers.insert(QString::fromUtf8(pair.first), QString::fromUtf8(pair.second));
      result = QString::fromUtf8(QJsonDocument(headers).toJson(QJsonDocument::Compact));
    } else if (reply->isReadable()) {
      result = QString::fromUtf8(reply->readAll());
    }
    if (*aborted || (callable && callable->isCancelRequested()) || sending->targetGone()) return sending->finish();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only status 200 counts as success; 204, for example, takes the failure path.
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    // Attempts count from 0, so a retry value of 3 allows attempts 0, 1 and 2. Zero or a negative
    // value still gives one attempt.
    if (!ok && attempt + 1 < qMax(request.retry, 1)) return sendAttempt(sending, attempt + 1);
    const bool alive = !sending->targetGone();
    const QString& key = request.cacheKey;
    if (!ok) {
      // Qt may report its transfer timeout as a cancelled operation. Deliberate aborts have
      // already returned above, so a cancel seen here with a timeout set is taken as one and
      // reported with code 0.
      const bool timedOut = reply->error() == QNetworkReply::TimeoutError ||
                            (reply->error() == QNetworkReply::OperationCanceledError && request.timeout > 0);
      // The cached text doesn't replace the error, which still follows.
      if (request.cacheMode == NetworkType::RequestFailedReadCache && hasCache(key) && alive && callable)
        emit callable->cache(readCache(key));
      // The interface gets a short text of its own language; the detail (address, transport) is logged.
      qWarning().noquote() << "Request failed:" << status << NetworkLog::maskText(reply->url().toString())
                           << NetworkLog::maskText(reply->errorString());
      if (callable) {
        emit callable->error(
            timedOut ? 0 : status,
            timedOut ? NetworkErrorText::timedOut() : NetworkErrorText::forFailure(reply->error(), status), result);
      }
    } else {
      // Every mode except NoCache stores the response, so a later request in another mode can find
      // it under the same key.
      if (request.cacheMode != NetworkType::NoCache) saveCache(key, result);
      if (callable) emit callable->success(result);
    }
    if (request.openLog) NetworkLog::requestEnd(request, result);
    sending->finish();
  });
}
