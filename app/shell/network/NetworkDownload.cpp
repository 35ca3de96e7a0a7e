/*
 * Fetches a URL into a file and can carry on from where an earlier attempt stopped. run() compares
 * the resume record with the file on disk, then reports success at once, asks for the missing tail
 * or starts from byte 0. Each chunk goes to the file first and to the record second, so the two
 * agree on the size. All three ways out of run() end in finish().
 */
#include "NetworkDownload.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <cmath>

#include "NetworkCallable.h"
#include "NetworkLog.h"

namespace {

struct ResumeRecord {
  qint64 fileSize = 0;
  qint64 contentLength = 0;
  QString eTag;
};

// A missing or unreadable record comes back as zeros, and a fileSize of 0 fails the check in
// run(), so the download starts over.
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

// How often a running transfer looks at the stop flag.
constexpr int kStopPollMs = 20;

// "bytes 500-999/1000" gives 1000. An unknown total, written "*", and a header without a slash
// both give 0, which run() takes as not known.
qint64 totalFromContentRange(const QByteArray& range) {
  const int slash = range.lastIndexOf('/');
  return slash < 0 ? 0 : range.mid(slash + 1).trimmed().toLongLong();
}

}  // namespace

NetworkDownload::NetworkDownload(NetworkRequest request, NetworkCallable* callable,
                                 std::shared_ptr<std::atomic<int>> stop, QObject* watch)
    : request_(std::move(request)), callable_(callable), stop_(std::move(stop)), watch_(watch) {}

// Queued calls to one object run in the order they were posted, so signals arrive in the order
// run() raised them. The callable is checked just before the emit, on the receiving thread.
template <class F>
void NetworkDownload::post(F&& emitter) {
  QPointer<NetworkCallable> callable = callable_;
  QMetaObject::invokeMethod(
      watch_,
      [callable, emitter]() {
        if (callable) emitter(callable.data());
      },
      Qt::QueuedConnection);
}

// The closure holds copies and not this, because the pool may delete the task as soon as run()
// returns. Nothing may be posted after it, since it deletes the receiver of all posts.
void NetworkDownload::finish() {
  QPointer<NetworkCallable> callable = callable_;
  QObject* watch = watch_;
  QMetaObject::invokeMethod(
      watch_,
      [callable, watch]() {
        if (callable) emit callable->finish();
        delete watch;
      },
      Qt::QueuedConnection);
}

void NetworkDownload::run() {
  post([](NetworkCallable* c) { emit c->start(); });
  const QString destPath = request_.destPath;
  const QString recordPath = request_.recordPath;
  QNetworkRequest request = request_.toNetworkRequest();
  request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());

  QFile dest(destPath);
  qint64 startOffset = 0;
  qint64 expected = 0;
  QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
  if (request_.append && QFile::exists(recordPath) && dest.exists()) {
    const ResumeRecord record = readRecord(recordPath);
    const qint64 size = dest.size();
    // A record of 1000 out of 1000 with a 1000-byte file is already complete, so success goes out
    // without contacting the server.
    if (record.fileSize >= 1 && record.fileSize == size && record.fileSize == record.contentLength) {
      post([size](NetworkCallable* c) { emit c->downloadProgress(size, size); });
      post([destPath](NetworkCallable* c) { emit c->success(destPath); });
      return finish();
    }
    if (record.fileSize < 1 || record.fileSize != size) {
      qWarning() << "Cached file size mismatch with actual file size. Restarting download.";
    } else {
      // With 500 of 1000 bytes on disk this asks for "bytes=500-". If-Range makes the server send
      // the whole file with status 200 when the ETag no longer matches, so two versions are not
      // joined.
      request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(record.fileSize).toUtf8());
      if (!record.eTag.isEmpty()) request.setRawHeader("If-Range", record.eTag.toUtf8());
      mode = QIODevice::WriteOnly | QIODevice::Append;
      startOffset = record.fileSize;
      expected = record.contentLength;
    }
  }
  if (!dest.open(mode)) {
    post([](NetworkCallable* c) { emit c->error(-1, QStringLiteral("device not open"), QString()); });
    return finish();
  }
  QFile recordFile(recordPath);
  // On a resume the old record is kept until the first chunk rewrites it. If the record cannot be
  // opened, the download still runs, just without saving its progress.
  const bool haveRecord =
      recordFile.open(QIODevice::ReadWrite | (startOffset == 0 ? QIODevice::Truncate : QIODevice::OpenMode()));
  if (!haveRecord) qWarning() << "Could not open cache file for writing:" << recordPath << recordFile.errorString();

  QNetworkAccessManager manager;
  manager.setTransferTimeout(request_.timeout);
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  bool invalid = false;
  bool firstChunk = true;

  // The stop flag is set on the callable's thread; the transfer looks at it here.
  QTimer stopWatch;
  stopWatch.setInterval(kStopPollMs);
  QObject::connect(&stopWatch, &QTimer::timeout, reply, [this, reply] {
    if (*stop_ != kRunning && reply->isRunning()) reply->abort();
  });
  stopWatch.start();
  if (*stop_ != kRunning) reply->abort();

  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&]() {
    if (reply->error() != QNetworkReply::NoError || invalid) return;
    if (firstChunk && startOffset > 0) {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status == 200) {
        // The server ignored the range: start the file over.
        if (!dest.resize(0) || !dest.seek(0)) invalid = true;
        // Bytes now count from 0, and an expected of 0 makes the code below read the new total
        // from this reply.
        startOffset = 0;
        expected = 0;
      } else if (status == 206) {
        // A 206 must begin at the offset asked for, "bytes 500-" for 500; appending anything else
        // would corrupt the file. The total it names replaces the one from the record.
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
    post([size, total](NetworkCallable* c) { emit c->downloadProgress(size, total); });
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The abort above may have finished the reply before quit was connected; exec() would then wait
  // for a signal that has already passed.
  if (!reply->isFinished()) loop.exec();

  dest.close();
  recordFile.close();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString errorText = reply->errorString();
  stopWatch.stop();
  const bool cancelled = *stop_ == kCancelled;
  bool logEnd = false;
  // Cancelling wins over any other outcome and leaves the file and record in place, so a later
  // append can resume.
  if (cancelled) {
    post([](NetworkCallable* c) { emit c->cancelled(); });
  } else if (invalid) {
    QFile::remove(recordPath);
    post([destPath](NetworkCallable* c) {
      emit c->error(-1, QCoreApplication::translate("Network", "Invalid partial download response"), destPath);
    });
  } else if ((status == 200 || status == 206) && reply->error() == QNetworkReply::NoError) {
    const qint64 size = QFile(destPath).size();
    // A fresh download that delivered no data leaves expected at 0, so an empty file counts as
    // success.
    if (expected >= 1 && expected != size) {
      post([destPath](NetworkCallable* c) {
        emit c->error(-1, QCoreApplication::translate("Network", "Download incomplete (file size mismatch)"), destPath);
      });
    } else {
      post([destPath](NetworkCallable* c) { emit c->success(destPath); });
    }
    logEnd = true;
  } else {
    // 416 rejects the range itself, so keeping the record would repeat the same failing request.
    if (status == 416) QFile::remove(recordPath);
    post([status, errorText, destPath](NetworkCallable* c) { emit c->error(status, errorText, destPath); });
    logEnd = true;
  }
  delete reply;
  if (logEnd && request_.openLog) NetworkLog::requestEnd(request_, destPath);
  finish();
}
