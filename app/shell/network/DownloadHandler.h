#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QFile;
class QNetworkReply;
class QWebEngineDownloadRequest;

// Saves files the service's web pages offer, to a place the user picks: the
// web engine's own downloads, and downloads asked for by URL (one at a time).
class DownloadHandler : public QObject {
  Q_OBJECT
 public:
  // Asks the user for a path, proposing one; empty when cancelled.
  using PathChooser = std::function<QString(const QString& proposed)>;

  explicit DownloadHandler(QObject* parent = nullptr);
  void setPathChooser(PathChooser chooser) { choosePath_ = std::move(chooser); }

  Q_INVOKABLE void downloadUrl(const QString& url, const QString& suggestedFileName = QString());

 public slots:
  void handleDownload(QWebEngineDownloadRequest* request);

 signals:
  void downloadStarted(QString fileName);
  void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
  void downloadFinished(QString filePath);
  void downloadFailed(QString errorString);

 private slots:
  void onDownloadProgress(qint64 received, qint64 total);
  void onDownloadFinished();
  void onDownloadError();

 private:
  void clearActiveDownload(bool removeFile);
  QString proposedPath(const QString& name) const;

  QNetworkAccessManager manager_;
  QFile* file_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  QString path_;
  PathChooser choosePath_;
};
