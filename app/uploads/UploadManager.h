#pragma once

#include <QDebug>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "CrashReporterBridge.h"

// Uploads of files to phones (root-context `uploadManager`).
class UploadManager : public QObject {
  Q_OBJECT

 public:
  explicit UploadManager(QObject* parent = nullptr) : QObject(parent) { qDebug() << "UploadManager initialized."; }

  Q_INVOKABLE void setUserId(int userId) { userId_ = userId; }
  Q_INVOKABLE void setApiBaseUrl(const QString& url) {
    if (url == apiBaseUrl_) return;
    apiBaseUrl_ = url;
    refreshCrashUpload();
    qDebug() << "API base URL set to:" << url;
  }
  Q_INVOKABLE void setHeaders(const QVariantMap& headers) {
    headers_ = headers;
    refreshCrashUpload();
    qDebug() << "Custom headers set.";
  }

 signals:
  void eventUploadUpdate(const QVariantMap& event);

 private:
  void refreshCrashUpload() {
    if (auto* bridge = CrashReporterBridge::instance())
      bridge->setUpload(apiBaseUrl_, QJsonObject::fromVariantMap(headers_));
  }

  int userId_ = 0;
  QString apiBaseUrl_;
  QVariantMap headers_;
};
