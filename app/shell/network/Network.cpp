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
  QQmlEngine::setObjectOwnership(params, QQmlEngine::CppOwnership);
  return params;
}

QString Network::userAgent() const {
  return QStringLiteral("Mozilla/5.0 %1/%2")
      .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
}

QString Network::cachePath(const QString& key) const {
  QDir().mkpath(cacheDir_);
  return cacheDir_ + QLatin1Char('/') + key;
}

bool Network::hasCache(const QString& key) const { return QFile::exists(cachePath(key)); }

QString Network::readCache(const QString& key) const {
  QFile file(cachePath(key));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(QByteArray::fromBase64(file.readAll()));
}

void Network::saveCache(const QString& key, const QString& result) const {
  QFile file(cachePath(key));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(result.toUtf8().toBase64());
}

void Network::finishRequest(NetworkParams* params, NetworkCallable* callable) {
  if (callable) emit callable->finish();
  if (params) params->deleteLater();
}

void Network::handle(NetworkParams* params, NetworkCallable* callable) {
  if (!params) return;
  if (interceptor_.isCallable()) {
    QJSEngine* engine = callable ? qjsEngine(callable) : nullptr;
    if (!engine) engine = qjsEngine(params);
    if (engine) {
      const QJSValue result = interceptor_.call({engine->newQObject(params)});
      if (result.isError()) qWarning() << "Network interceptor failed:" << result.toString();
    }
  }
  if (params->download) {
    if (callable) callable->resetCancelRequest();
    QThreadPool::globalInstance()->start(new NetworkDownload(params, callable));
    return;
  }

  QPointer<NetworkParams> guardParams(params);
  QPointer<NetworkCallable> guardCallable(callable);
  if (callable) {
    callable->resetCancelRequest();
    emit callable->start();
    if (guardCallable && callable->isCancelRequested()) {
      finishRequest(params, callable);
      return;
    }
  }
  if (!guardParams) return;
  const QString key = params->cacheKey();
  const bool alive = !params->hasTarget || params->target;
  if (params->cacheMode == NetworkType::FirstCacheThenRequest && hasCache(key) && alive && guardCallable)
    emit guardCallable->cache(readCache(key));
  if (params->cacheMode == NetworkType::IfNoneCacheRequest && hasCache(key)) {
    if (alive && guardCallable) {
      emit guardCallable->cache(readCache(key));
      emit guardCallable->finish();
    }
    if (guardParams) guardParams->deleteLater();
    return;
  }
  sendAttempt(guardParams, guardCallable, key, 0);
}

void Network::sendAttempt(QPointer<NetworkParams> params, QPointer<NetworkCallable> callable, const QString& key,
                          int attempt) {
  if (!params) return;
  if ((params->hasTarget && !params->target) || (callable && callable->isCancelRequested())) {
    finishRequest(params, callable);
    return;
  }
  const int timeout = params->effectiveTimeout();
  const QNetworkRequest request = params->buildRequest(timeout, userAgent());
  QNetworkReply* reply = nullptr;
  if (QHttpMultiPart* parts = params->multipart()) {
    reply = manager_.sendCustomRequest(request, params->method().toUtf8(), parts);
    if (reply)
      parts->setParent(reply);
    else
      delete parts;
    if (reply && callable) {
      connect(reply, &QNetworkReply::uploadProgress, callable, [callable](qint64 sent, qint64 total) {
        if (sent != 0 && total != 0) emit callable->uploadProgress(sent, total);
      });
    }
  } else if (params->bodyKind == NetworkParams::METHOD_NONE) {
    reply = manager_.sendCustomRequest(request, params->method().toUtf8());
  } else {
    reply = manager_.sendCustomRequest(request, params->method().toUtf8(), params->body());
  }
  if (!reply) {
    if (callable) emit callable->error(-1, QStringLiteral("request failed to start"), QString());
    finishRequest(params, callable);
    return;
  }
  if (attempt == 0 && params->effectiveOpenLog()) NetworkLog::requestStart(*params, userAgent());

  auto aborted = std::make_shared<bool>(false);
  auto abort = [reply, aborted] {
    if (reply->isRunning()) {
      *aborted = true;
      reply->abort();
    }
  };
  if (callable) connect(callable, &NetworkCallable::cancelRequested, reply, abort);
  if (params->target) connect(params->target, &QObject::destroyed, reply, abort);
  connect(qApp, &QCoreApplication::aboutToQuit, reply, abort);
  if (callable && callable->isCancelRequested()) abort();

  connect(reply, &QNetworkReply::finished, this, [=]() {
    reply->deleteLater();
    if (!params) return;
    QString result;
    if (params->type == NetworkParams::HEAD) {
      QJsonObject headers;
      for (const auto& pair : reply->rawHeaderPairs())
        headers.insert(QString::fromUtf8(pair.first), QString::fromUtf8(pair.second));
      result = QString::fromUtf8(QJsonDocument(headers).toJson(QJsonDocument::Compact));
    } else if (reply->isReadable()) {
      result = QString::fromUtf8(reply->readAll());
    }
    if (*aborted || (callable && callable->isCancelRequested()) || (params->hasTarget && !params->target)) {
      finishRequest(params, callable);
      return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    if (!ok && attempt + 1 < qMax(params->effectiveRetry(), 1)) {
      sendAttempt(params, callable, key, attempt + 1);
      return;
    }
    const bool alive = !params->hasTarget || params->target;
    if (!ok) {
      const bool timedOut = reply->error() == QNetworkReply::TimeoutError ||
                            (reply->error() == QNetworkReply::OperationCanceledError && timeout > 0);
      if (params->cacheMode == NetworkType::RequestFailedReadCache && hasCache(key) && alive && callable)
        emit callable->cache(readCache(key));
      // The interface gets a short text of its own language; the detail (address, transport) is logged.
      qWarning().noquote() << "Request failed:" << status << NetworkLog::maskText(reply->url().toString())
                           << NetworkLog::maskText(reply->errorString());
      if (callable) {
        emit callable->error(timedOut ? 0 : status,
                             timedOut ? NetworkErrorText::timedOut() : NetworkErrorText::forFailure(reply->error(), status),
                             result);
      }
    } else {
      if (params->cacheMode != NetworkType::NoCache) saveCache(key, result);
      if (callable) emit callable->success(result);
    }
    if (params && params->effectiveOpenLog()) NetworkLog::requestEnd(*params, userAgent(), result);
    finishRequest(params, callable);
  });
}
