/*
 * Gathers the parts of a request through setters that return the builder, then turns them into one
 * fixed NetworkRequest. go() ends the path: interceptor, describe(), send, then deletion of the
 * builder, which must not be used afterwards. The maps hold one value per key, a later one
 * replacing the earlier, and run in key order, so the order in which different keys are added does
 * not affect the query, body or cache key.
 */
#include "NetworkParams.h"

#include <QCryptographicHash>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "FluDownloadParam.h"
#include "Network.h"

NetworkParams::NetworkParams(QObject* parent) : QObject(parent) {}

NetworkParams::NetworkParams(const QString& url, Type type, Method method, QObject* parent)
    : QObject(parent), type(type), bodyKind(method), url_(url) {}

NetworkParams* NetworkParams::addQuery(const QString& key, const QVariant& value) {
  queryMap.insert(key, value);
  return this;
}
NetworkParams* NetworkParams::addHeader(const QString& key, const QVariant& value) {
  headerMap.insert(key, value);
  return this;
}
NetworkParams* NetworkParams::add(const QString& key, const QVariant& value) {
  // A JavaScript object or array arrives wrapped; unwrapped it goes into the JSON body as itself.
  paramMap.insert(key, value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value);
  return this;
}
NetworkParams* NetworkParams::addList(const QString& key, const QVariantList& list) {
  paramMap.insert(key, list);
  return this;
}
NetworkParams* NetworkParams::addFile(const QString& key, const QVariant& path) {
  fileMap.insert(key, path);
  return this;
}
NetworkParams* NetworkParams::setBody(const QString& body) {
  rawBody = body;
  return this;
}
NetworkParams* NetworkParams::setTimeout(int value) {
  timeout = value;
  return this;
}
NetworkParams* NetworkParams::setRetry(int value) {
  retry = value;
  return this;
}
NetworkParams* NetworkParams::setCacheMode(int mode) {
  cacheMode = mode;
  return this;
}
// A second call reuses the object and replaces both values. describe() takes its existence as the
// sign that this is a download.
NetworkParams* NetworkParams::toDownload(const QString& destPath, bool append) {
  if (!download) download = new FluDownloadParam(this);
  download->destPath = destPath;
  download->append = append;
  return this;
}
// The target pointer turns null when the object dies, while hasTarget stays true; that tells a
// target that has gone from one never bound.
NetworkParams* NetworkParams::bind(QObject* bindTarget) {
  target = bindTarget;
  hasTarget = bindTarget != nullptr;
  return this;
}
NetworkParams* NetworkParams::openLog(const QVariant& on) {
  openLogSwitch = on;
  return this;
}
// The builder is done: the interceptor has its say, then the request is fixed and sent.
void NetworkParams::go(NetworkCallable* callable) {
  Network* network = Network::getInstance();
  // Must come before describe(), which copies the builder; later changes would reach neither the
  // request nor its cache key.
  network->intercept(this, callable);
  network->send(describe(), target, hasTarget, callable);
  deleteLater();
}

NetworkRequest NetworkParams::describe() const {
  Network* network = Network::getInstance();
  NetworkRequest request;
  request.verb = method().toUtf8();
  request.head = type == HEAD;
  request.urlText = url_;
  request.url = requestUrl();
  request.query = queryMap;
  request.headers = headerMap;
  request.params = paramMap;
  request.files = fileMap;
  request.rawBody = rawBody;
  request.contentType = contentType();
  // A form turns multipart only when it has files. Its body is then left empty here and built by
  // NetworkRequest::makeMultipart().
  request.multipart = bodyKind == METHOD_FORM && !fileMap.isEmpty();
  request.hasBody = bodyKind != METHOD_NONE;
  if (request.hasBody && !request.multipart) request.body = body();
  request.timeout = effectiveTimeout();
  request.retry = effectiveRetry();
  request.cacheMode = cacheMode;
  request.openLog = effectiveOpenLog();
  request.cacheKey = cacheKey();
  request.userAgent = network->userAgent();
  if (download) {
    request.download = true;
    request.destPath = download->destPath;
    request.append = download->append;
    // The key covers the destination path, so asking for the same download again finds its resume
    // record.
    request.recordPath = network->cachePath(request.cacheKey);
  }
  return request;
}

QString NetworkParams::method() const {
  switch (type) {
    case HEAD:
      return QStringLiteral("HEAD");
    case POST:
      return QStringLiteral("POST");
    case PUT:
      return QStringLiteral("PUT");
    case PATCH:
      return QStringLiteral("PATCH");
    case DELETE:
      return QStringLiteral("DELETE");
    // GET and a value outside the enum share the return below.
    case GET:
      break;
  }
  return QStringLiteral("GET");
}

QUrl NetworkParams::requestUrl() const {
  QUrl result(url_);
  if (queryMap.isEmpty()) return result;
  // Starts from the query already in the URL: "?a=1" plus b=2 gives "?a=1&b=2". A key already
  // there is added again, not replaced.
  QUrlQuery query(result);
  for (auto it = queryMap.cbegin(); it != queryMap.cend(); ++it) query.addQueryItem(it.key(), it.value().toString());
  result.setQuery(query);
  return result;
}

QString NetworkParams::contentType() const {
  switch (bodyKind) {
    case METHOD_JSON:
    case METHOD_JSONARRAY:
    case METHOD_BODY:
      return QStringLiteral("application/json;charset=utf-8");
    case METHOD_FORM:
      // With files the type is left empty, because the multipart header needs the boundary that
      // belongs to the multipart body.
      return fileMap.isEmpty() ? QStringLiteral("application/x-www-form-urlencoded") : QString();
    case METHOD_NONE:
      break;
  }
  return {};
}

QByteArray NetworkParams::body() const {
  switch (bodyKind) {
    case METHOD_JSON:
      return QJsonDocument(QJsonObject::fromVariantMap(paramMap)).toJson(QJsonDocument::Compact);
    case METHOD_JSONARRAY: {
      // Each parameter becomes an object of its own: a=1 and b=2 give [{"a":1},{"b":2}], where
      // METHOD_JSON gives {"a":1,"b":2}.
      QJsonArray array;
      for (auto it = paramMap.cbegin(); it != paramMap.cend(); ++it)
        array.append(QJsonObject{{it.key(), QJsonValue::fromVariant(it.value())}});
      return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }
    case METHOD_BODY:
      return rawBody.toUtf8();
    case METHOD_FORM: {
      // Percent-encoded, so '&', '=', '+', '%' and non-ASCII text arrive as typed.
      QByteArray out;
      for (auto it = paramMap.cbegin(); it != paramMap.cend(); ++it) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value().toString());
      }
      return out;
    }
    case METHOD_NONE:
      break;
  }
  return {};
}

// Equal requests give the same 64 hex digits. Timeout, retry, cache mode and the log switch are
// left out, so changing them still leads to the same key.
QString NetworkParams::cacheKey() const {
  QJsonObject key{
      {"url", url_},
      {"method", method()},
      {"body", rawBody},
      {"query", QJsonObject::fromVariantMap(queryMap)},
      {"param", QJsonObject::fromVariantMap(paramMap)},
      {"header", QJsonObject::fromVariantMap(headerMap)},
      {"file", QJsonObject::fromVariantMap(fileMap)},
  };
  if (download) key.insert("download", QJsonObject{{"destPath", download->destPath}, {"append", download->append}});
  const QByteArray text = QJsonDocument(key).toJson(QJsonDocument::Compact);
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// 0 is a value of its own; only a negative one, such as the initial -1, takes the client's
// setting.
int NetworkParams::effectiveTimeout() const { return timeout >= 0 ? timeout : Network::getInstance()->timeout(); }
int NetworkParams::effectiveRetry() const { return retry >= 0 ? retry : Network::getInstance()->retry(); }
bool NetworkParams::effectiveOpenLog() const {
  // openLog(false) is a valid value and so overrides a client that logs; an unset or null switch
  // follows the client.
  return openLogSwitch.isNull() || !openLogSwitch.isValid() ? Network::getInstance()->openLog()
                                                            : openLogSwitch.toBool();
}
