#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include "NetworkRequest.h"

class FluDownloadParam;
class NetworkCallable;

// One request, built by chained calls from QML and started with go().
class NetworkParams : public QObject {
  Q_OBJECT
 public:
  enum Type { GET = 0, HEAD, POST, PUT, PATCH, DELETE };
  Q_ENUM(Type)
  enum Method { METHOD_NONE = 0, METHOD_FORM, METHOD_JSON, METHOD_JSONARRAY, METHOD_BODY };
  Q_ENUM(Method)

  explicit NetworkParams(QObject* parent = nullptr);
  NetworkParams(const QString& url, Type type, Method method, QObject* parent);

  Q_INVOKABLE NetworkParams* addQuery(const QString& key, const QVariant& value);
  Q_INVOKABLE NetworkParams* addHeader(const QString& key, const QVariant& value);
  Q_INVOKABLE NetworkParams* add(const QString& key, const QVariant& value);
  Q_INVOKABLE NetworkParams* addList(const QString& key, const QVariantList& list);
  Q_INVOKABLE NetworkParams* addFile(const QString& key, const QVariant& path);
  Q_INVOKABLE NetworkParams* setBody(const QString& body);
  Q_INVOKABLE NetworkParams* setTimeout(int timeout);
  Q_INVOKABLE NetworkParams* setRetry(int retry);
  Q_INVOKABLE NetworkParams* setCacheMode(int mode);
  Q_INVOKABLE NetworkParams* toDownload(const QString& destPath, bool append = false);
  Q_INVOKABLE NetworkParams* bind(QObject* target);
  Q_INVOKABLE NetworkParams* openLog(const QVariant& on);
  Q_INVOKABLE void go(NetworkCallable* callable);
  Q_INVOKABLE QString url() const { return url_; }

  // The request as it will be sent, with the client's defaults filled in.
  NetworkRequest describe() const;
  QString method() const;       // "GET", "POST", ...
  QUrl requestUrl() const;      // url with the query items appended
  QString contentType() const;  // empty when the body has none
  QByteArray body() const;      // for every kind but a form with files
  QString cacheKey() const;

  int effectiveTimeout() const;
  int effectiveRetry() const;
  bool effectiveOpenLog() const;

  FluDownloadParam* download = nullptr;
  QPointer<QObject> target;
  bool hasTarget = false;
  Type type = GET;
  Method bodyKind = METHOD_BODY;
  QString url_;
  QString rawBody;
  QMap<QString, QVariant> queryMap, headerMap, paramMap, fileMap;
  int timeout = -1;
  int retry = -1;
  QVariant openLogSwitch;
  int cacheMode = 0;
};
