#include "NetworkDownload.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cmath>

#include "FluDownloadParam.h"
#include "Network.h"
#include "NetworkCallable.h"
#include "NetworkLog.h"
#include "NetworkParams.h"

namespace {

struct ResumeRecord {
  qint64 fileSize = 0;
  qint64 contentLength = 0;
  QString eTag;
};

ResumeRecord readRecord(const QString& path) {
  QFile file(path);
  ResumeRecord record;
  if (!file.open(QIODevice::ReadOnly)) return record;
  const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromBase64(file.readAll())).object();
  record.fileSize = std::llround(object.value("fileSize").toDouble());
  record.contentLength = std::llround(object.value("contentLength").toDouble());
  record.eTag = object.value("eTag").toString();
  return record;
}

qint64 totalFromContentRange(const QByteArray& range) {
  const int slash = range.lastIndexOf('/');
  return slash < 0 ? 0 : range.mid(slash + 1).trimmed().toLongLong();
}

}  // namespace

NetworkDownload::NetworkDownload(NetworkParams* params, NetworkCallable* callable)
    : params_(params), callable_(callable), target_(params->target), hasTarget_(params->hasTarget) {}

template <class F>
void NetworkDownload::toCallable(F&& emitter) {
  QPointer<NetworkCallable> callable = callable_;
  QMetaObject::invokeMethod(
      Network::getInstance(),
      [callable, emitter]() {
        if (callable) emitter(callable.data());
      },
      Qt::QueuedConnection);
}

void NetworkDownload::finish() {
  QPointer<NetworkParams> params = params_;
  QPointer<NetworkCallable> callable = callable_;
  QMetaObject::invokeMethod(
      Network::getInstance(),
      [params, callable]() {
        if (params) params->deleteLater();
        if (callable) emit callable->finish();
      },
      Qt::QueuedConnection);
}

void NetworkDownload::run() {
  Network* network = Network::getInstance();
  toCallable([](NetworkCallable* c) { emit c->start(); });

  // What the builder says is copied on its own thread before the transfer starts.
  QString key, destPath, userAgent = network->userAgent();
  bool append = false;
  QNetworkRequest request;
  int timeout = 0;
  bool log = false;
  NetworkParams* snapshot = nullptr;
  QMetaObject::invokeMethod(
      network,
      [&]() {
        if (!params_) return;
        key = params_->cacheKey();
        destPath = params_->download->destPath;
        append = params_->download->append;
        timeout = params_->effectiveTimeout();
        request = params_->buildRequest(timeout, userAgent);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        log = params_->effectiveOpenLog();
        snapshot = params_.data();
      },
      Qt::BlockingQueuedConnection);
  if (!snapshot) return finish();
  const QString recordPath = network->cachePath(key);

  QFile dest(destPath);
  qint64 startOffset = 0;
  qint64 expected = 0;
  QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
  if (append && QFile::exists(recordPath) && dest.exists()) {
    const ResumeRecord record = readRecord(recordPath);
    const qint64 size = dest.size();
    if (record.fileSize >= 1 && record.fileSize == size && record.fileSize == record.contentLength) {
      toCallable([size](NetworkCallable* c) { emit c->downloadProgress(size, size); });
      toCallable([destPath](NetworkCallable* c) { emit c->success(destPath); });
      return finish();
    }
    if (record.fileSize < 1 || record.fileSize != size) {
      qWarning() << "Cached file size mismatch with actual file size. Restarting download.";
    } else {
      request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(record.fileSize).toUtf8());
      if (!record.eTag.isEmpty()) request.setRawHeader("If-Range", record.eTag.toUtf8());
      mode = QIODevice::WriteOnly | QIODevice::Append;
      startOffset = record.fileSize;
      expected = record.contentLength;
    }
  }
  if (!dest.open(mode)) {
    toCallable([](NetworkCallable* c) { emit c->error(-1, QStringLiteral("device not open"), QString()); });
    return finish();
  }
  QFile recordFile(recordPath);
  const bool haveRecord =
      recordFile.open(QIODevice::ReadWrite | (startOffset == 0 ? QIODevice::Truncate : QIODevice::OpenMode()));
  if (!haveRecord) qWarning() << "Could not open cache file for writing:" << recordPath << recordFile.errorString();

  QNetworkAccessManager manager;
  manager.setTransferTimeout(timeout);
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  bool invalid = false;
  bool firstChunk = true;

  auto abortIfRunning = [reply] {
    if (reply->isRunning()) reply->abort();
  };
  if (callable_) {
    QObject::connect(callable_.data(), &NetworkCallable::cancelRequested, reply, abortIfRunning, Qt::QueuedConnection);
    if (callable_->isCancelRequested()) QMetaObject::invokeMethod(reply, abortIfRunning, Qt::QueuedConnection);
  }
  if (target_) {
    QObject::connect(
        target_.data(), &QObject::destroyed, reply,
        [reply] {
          if (!reply->isRunning()) return;
          qDebug() << "Download aborted due to target destruction.";
          reply->abort();
        },
        Qt::QueuedConnection);
  }
  QObject::connect(
      qApp, &QCoreApplication::aboutToQuit, reply,
      [reply] {
        if (!reply->isRunning()) return;
        qDebug() << "Download aborted due to application quitting.";
        reply->abort();
      },
      Qt::QueuedConnection);

  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&]() {
    if (reply->error() != QNetworkReply::NoError || invalid) return;
    if (firstChunk && startOffset > 0) {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status == 200) {
        // The server ignored the range: start the file over.
        if (!dest.resize(0) || !dest.seek(0)) invalid = true;
        startOffset = 0;
        expected = 0;
      } else if (status == 206) {
        const QByteArray range = reply->rawHeader("Content-Range");
        if (!range.startsWith(QStringLiteral("bytes %1-").arg(startOffset).toUtf8()))
          invalid = true;
        else if (totalFromContentRange(range) > 0)
          expected = totalFromContentRange(range);
      }
      if (invalid) {
        reply->abort();
        return;
      }
    }
    firstChunk = false;
    dest.write(reply->readAll());
    dest.flush();
    const qint64 size = dest.size();
    if (expected == 0) {
      if (reply->hasRawHeader("Content-Range"))
        expected = totalFromContentRange(reply->rawHeader("Content-Range"));
      else
        expected = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() + startOffset;
      expected = qMax(expected, size);
    }
    if (haveRecord) {
      const QJsonObject record{
          {"contentLength", expected}, {"eTag", QString::fromUtf8(reply->rawHeader("ETag"))}, {"fileSize", size}};
      recordFile.resize(0);
      recordFile.seek(0);
      recordFile.write(QJsonDocument(record).toJson(QJsonDocument::Indented).toBase64());
      recordFile.flush();
    }
    const qint64 total = expected;
    toCallable([size, total](NetworkCallable* c) { emit c->downloadProgress(size, total); });
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();

  dest.close();
  recordFile.close();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString errorText = reply->errorString();
  const bool cancelled = callable_ && callable_->isCancelRequested();
  bool logEnd = false;
  if (cancelled) {
    toCallable([](NetworkCallable* c) { emit c->cancelled(); });
  } else if (invalid) {
    QFile::remove(recordPath);
    toCallable([destPath](NetworkCallable* c) {
      emit c->error(-1, QStringLiteral("Invalid partial download response"), destPath);
    });
  } else if ((status == 200 || status == 206) && reply->error() == QNetworkReply::NoError) {
    const qint64 size = QFile(destPath).size();
    if (expected >= 1 && expected != size) {
      toCallable([destPath](NetworkCallable* c) {
        emit c->error(-1, QStringLiteral("Download incomplete (file size mismatch)"), destPath);
      });
    } else {
      toCallable([destPath](NetworkCallable* c) { emit c->success(destPath); });
    }
    logEnd = true;
  } else {
    if (status == 416) QFile::remove(recordPath);
    toCallable([status, errorText, destPath](NetworkCallable* c) { emit c->error(status, errorText, destPath); });
    logEnd = true;
  }
  delete reply;
  if (logEnd && log) {
    QPointer<NetworkParams> params = params_;
    QMetaObject::invokeMethod(
        network,
        [params, userAgent, destPath]() {
          if (params) NetworkLog::requestEnd(*params, userAgent, destPath);
        },
        Qt::QueuedConnection);
  }
  finish();
}
