/*
 * Declares the single object through which QML builds and sends HTTP requests. The invokable
 * builders return a NetworkParams carrying a URL, verb and body kind, and send nothing themselves.
 * When the builder is launched, it comes back through intercept and then send, which takes a fixed
 * NetworkRequest. From there the private methods handle either a retried request or a download.
 * Timeout, retry, cache folder and logging are shared settings that QML can bind to.
 */
#pragma once

#include <memory>

#include <QJSValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include "NetworkParams.h"

class NetworkCallable;

// The one HTTP client of the user interface: builders by verb and body kind,
// one interceptor, retries, an inactivity timeout, a response cache on disk,
// resumable downloads and an optional request log.
class Network : public QObject {
  Q_OBJECT
  Q_PROPERTY(int timeout READ timeout WRITE setTimeout NOTIFY timeoutChanged)
  Q_PROPERTY(int retry READ retry WRITE setRetry NOTIFY retryChanged)
  Q_PROPERTY(QString cacheDir READ cacheDir WRITE setCacheDir NOTIFY cacheDirChanged)
  Q_PROPERTY(bool openLog READ openLog WRITE setOpenLog NOTIFY openLogChanged)
 public:
  // Creates the object on the first call and returns the same one ever after. The constructor is
  // private, so there is no other way to get one.
  static Network* getInstance();

  // Like the builders below, it only fixes verb and body kind; METHOD_NONE marks a request without
  // a body.
  Q_INVOKABLE NetworkParams* get(const QString& url) {
    return make(url, NetworkParams::GET, NetworkParams::METHOD_NONE);
  }
  Q_INVOKABLE NetworkParams* head(const QString& url) {
    return make(url, NetworkParams::HEAD, NetworkParams::METHOD_NONE);
  }
  Q_INVOKABLE NetworkParams* postBody(const QString& url) {
    return make(url, NetworkParams::POST, NetworkParams::METHOD_BODY);
  }
  Q_INVOKABLE NetworkParams* putBody(const QString& url) {
    return make(url, NetworkParams::PUT, NetworkParams::METHOD_BODY);
  }
  Q_INVOKABLE NetworkParams* patchBody(const QString& url) {
    return make(url, NetworkParams::PATCH, NetworkParams::METHOD_BODY);
  }
  Q_INVOKABLE NetworkParams* deleteBody(const QString& url) {
    return make(url, NetworkParams::DELETE, NetworkParams::METHOD_BODY);
  }
  Q_INVOKABLE NetworkParams* postForm(const QString& url) {
    return make(url, NetworkParams::POST, NetworkParams::METHOD_FORM);
  }
  Q_INVOKABLE NetworkParams* putForm(const QString& url) {
    return make(url, NetworkParams::PUT, NetworkParams::METHOD_FORM);
  }
  Q_INVOKABLE NetworkParams* patchForm(const QString& url) {
    return make(url, NetworkParams::PATCH, NetworkParams::METHOD_FORM);
  }
  Q_INVOKABLE NetworkParams* deleteForm(const QString& url) {
    return make(url, NetworkParams::DELETE, NetworkParams::METHOD_FORM);
  }
  Q_INVOKABLE NetworkParams* postJson(const QString& url) {
    return make(url, NetworkParams::POST, NetworkParams::METHOD_JSON);
  }
  Q_INVOKABLE NetworkParams* putJson(const QString& url) {
    return make(url, NetworkParams::PUT, NetworkParams::METHOD_JSON);
  }
  Q_INVOKABLE NetworkParams* patchJson(const QString& url) {
    return make(url, NetworkParams::PATCH, NetworkParams::METHOD_JSON);
  }
  Q_INVOKABLE NetworkParams* deleteJson(const QString& url) {
    return make(url, NetworkParams::DELETE, NetworkParams::METHOD_JSON);
  }
  // The array builders have a body kind of their own, apart from the plain JSON ones.
  Q_INVOKABLE NetworkParams* postJsonArray(const QString& url) {
    return make(url, NetworkParams::POST, NetworkParams::METHOD_JSONARRAY);
  }
  Q_INVOKABLE NetworkParams* putJsonArray(const QString& url) {
    return make(url, NetworkParams::PUT, NetworkParams::METHOD_JSONARRAY);
  }
  Q_INVOKABLE NetworkParams* patchJsonArray(const QString& url) {
    return make(url, NetworkParams::PATCH, NetworkParams::METHOD_JSONARRAY);
  }
  Q_INVOKABLE NetworkParams* deleteJsonArray(const QString& url) {
    return make(url, NetworkParams::DELETE, NetworkParams::METHOD_JSONARRAY);
  }
  // A new function replaces the previous one. Passing something that can't be called, such as
  // undefined, turns interception off, because intercept tests for that first.
  Q_INVOKABLE void setInterceptor(const QJSValue& function) { interceptor_ = function; }

  int timeout() const { return timeout_; }
  // Like the other setters, it signals only a real change, so a binding that writes the same value
  // back doesn't loop.
  void setTimeout(int value);
  int retry() const { return retry_; }
  void setRetry(int value);
  QString cacheDir() const { return cacheDir_; }
  void setCacheDir(const QString& dir);
  bool openLog() const { return openLog_; }
  void setOpenLog(bool on);

  // NetworkParams::go: the interceptor edits the builder, then the fixed request is sent.
  void intercept(NetworkParams* params, NetworkCallable* callable);
  // Pass hasTarget as true whenever a target was set, even if it has died since; a null target
  // alone would read as a request that never had one.
  void send(const NetworkRequest& request, QPointer<QObject> target, bool hasTarget, NetworkCallable* callable);

  QString userAgent() const;
  QString readCache(const QString& key) const;
  bool hasCache(const QString& key) const;
  void saveCache(const QString& key, const QString& result) const;
  // Not a pure lookup despite being const: it also creates the cache folder. The key becomes the
  // file name as it stands.
  QString cachePath(const QString& key) const;

 signals:
  void timeoutChanged();
  void retryChanged();
  void cacheDirChanged();
  void openLogChanged();

 private:
  Network();
  NetworkParams* make(const QString& url, NetworkParams::Type type, NetworkParams::Method method);
  struct Sending;
  // The attempt number starts at 0 and grows with each retry, while the shared state stays
  // constant throughout.
  void sendAttempt(std::shared_ptr<const Sending> sending, int attempt);
  void startDownload(const NetworkRequest& request, QPointer<QObject> target, bool hasTarget,
                     NetworkCallable* callable);

  QNetworkAccessManager manager_;
  // Starts out undefined, which can't be called, so requests go out unedited until QML sets a
  // function.
  QJSValue interceptor_;
  int timeout_ = 5000;
  // Retry values count attempts in total: 3 means a first try and at most two more.
  int retry_ = 3;
  // Filled by the constructor with a "network" folder under the platform's cache location.
  QString cacheDir_;
  bool openLog_ = false;
};
