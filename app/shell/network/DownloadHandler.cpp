/*
 * Saves files to a place the user picks, by two separate paths. Requests from the web engine only
 * get a folder and name and are then left to the engine, while downloads by URL are fetched here
 * and written to disk as data arrives. The URL path keeps its one active download in the reply,
 * file and path members, which are set together and released together by clearActiveDownload.
 * Handlers compare the sender with the current reply, so late signals from a replaced download are
 * ignored.
 */
#include "DownloadHandler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QWebEngineDownloadRequest>

// Installs the native save dialog as the default chooser; setPathChooser can replace it, for
// example to answer without a dialog.
DownloadHandler::DownloadHandler(QObject* parent) : QObject(parent) {
  choosePath_ = [](const QString& proposed) { return QFileDialog::getSaveFileName(nullptr, tr("保存文件"), proposed); };
}

QString DownloadHandler::proposedPath(const QString& name) const {
  // A missing folder would start the dialog in the program's working directory.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
  return folder + QLatin1Char('/') + name;
}

void DownloadHandler::handleDownload(QWebEngineDownloadRequest* request) {
  if (!request) return;
  qInfo() << "[DownloadHandler] handleDownload triggered, fileName:" << request->suggestedFileName();
  // The dialog runs its own event loop, so this handler or the request may be destroyed while it
  // is open. Both are checked again before use.
  QPointer<DownloadHandler> self(this);
  QPointer<QWebEngineDownloadRequest> guard(request);
  const QString path = choosePath_(proposedPath(request->suggestedFileName()));
  if (!self || !guard || path.isEmpty()) return;  // unaccepted: the engine cancels it
  // The request takes folder and name separately and must have both before it is accepted:
  // "/home/a/x.pdf" becomes "/home/a" and "x.pdf".
  const QFileInfo info(path);
  request->setDownloadDirectory(info.absolutePath());
  request->setDownloadFileName(info.fileName());
  request->accept();
}

void DownloadHandler::downloadUrl(const QString& urlText, const QString& suggestedFileName) {
  qInfo() << "[DownloadHandler] downloadUrl called, url:" << urlText << ", suggestedFileName:" << suggestedFileName;
  const QUrl url(urlText);
  if (!url.isValid() || url.scheme().isEmpty()) {
    emit downloadFailed(tr("无效的下载链接"));
    return;
  }
  // The name is the caller's, else the last part of the URL path, else the "filename" query item.
  // A path ending in a slash with filename=a.pdf gives "a.pdf".
  QString name = suggestedFileName;
  if (name.isEmpty()) name = url.fileName(QUrl::FullyDecoded);
  if (name.isEmpty()) name = QUrlQuery(url).queryItemValue(QStringLiteral("filename"), QUrl::FullyDecoded);
  // Only the last component names the file: a suggested name cannot climb out of the chosen folder.
  name = QFileInfo(name).fileName();
  if (name.isEmpty()) name = QStringLiteral("download");

  QPointer<DownloadHandler> self(this);
  const QString path = choosePath_(proposedPath(name));
  if (!self) return;
  if (path.isEmpty()) {
    qInfo() << "[DownloadHandler] User cancelled download";
    return;
  }
  // Waits until a path is chosen, so cancelling the dialog leaves a running download alone. It
  // comes before the open because the new path may be the old one, whose partial file is removed
  // here.
  clearActiveDownload(true);
  path_ = path;
  file_ = new QFile(path, this);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // The text is copied before the file object is released. Passing false leaves whatever already
    // stood at that path.
    const QString error = file_->errorString();
    clearActiveDownload(false);
    emit downloadFailed(tr("无法创建文件: %1").arg(error));
    return;
  }
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  reply_ = manager_.get(request);
  connect(reply_, &QNetworkReply::downloadProgress, this, &DownloadHandler::onDownloadProgress);
  connect(reply_, &QNetworkReply::finished, this, &DownloadHandler::onDownloadFinished);
  connect(reply_, &QNetworkReply::errorOccurred, this, &DownloadHandler::onDownloadError);
  QNetworkReply* reply = reply_;
  connect(reply_, &QNetworkReply::readyRead, this, [this, reply] {
    if (reply == reply_ && file_) file_->write(reply->readAll());
  });
  qInfo() << "[DownloadHandler] Download started, saving to:" << path;
  emit downloadStarted(QFileInfo(path).fileName());
}

void DownloadHandler::onDownloadProgress(qint64 received, qint64 total) {
  if (sender() != reply_) return;
  emit downloadProgress(received, total);
}

void DownloadHandler::onDownloadFinished() {
  // On a failure errorOccurred normally comes first, and its handler disconnects the reply, so the
  // same failure isn't reported again here.
  if (sender() != reply_ || !reply_) return;
  const bool failed = reply_->error() != QNetworkReply::NoError;
  const QString error = reply_->errorString();
  const QString path = path_;
  if (file_ && !failed) {
    // Picks up bytes that arrived after the last readyRead.
    file_->write(reply_->readAll());
    file_->close();
    qInfo() << "[DownloadHandler] Download finished:" << path;
  }
  clearActiveDownload(failed);
  if (failed)
    emit downloadFailed(error);
  else
    emit downloadFinished(path);
}

void DownloadHandler::onDownloadError() {
  if (sender() != reply_ || !reply_) return;
  const QString error = reply_->errorString();
  qWarning() << "[DownloadHandler] Download error:" << error;
  clearActiveDownload(true);
  emit downloadFailed(error);
}

void DownloadHandler::clearActiveDownload(bool removeFile) {
  QFile* file = file_;
  QNetworkReply* reply = reply_;
  file_ = nullptr;
  reply_ = nullptr;
  path_.clear();
  if (reply) {
    // Members are cleared and signals cut before the abort, because abort emits error and finished
    // at once and would re-enter the handlers. Deletion is deferred since the reply may be the
    // object emitting right now.
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
  }
  if (file) {
    file->close();
    if (removeFile) file->remove();
    file->deleteLater();
  }
}
