// The object-storage stage of UploadManager: storage location, shared temporary
// credentials, the waiting list and one signed transfer per item.
#include <QDateTime>
#include <QDebug>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtConcurrent>

#include <exception>
#include <new>

#include "OssClient.h"
#include "UploadManager.h"

// Takes an upload item from waiting for storage access to a finished or failed transfer. With
// valid credentials a transfer starts at once; otherwise the item joins pendingUploads while a
// single chain fetches the storage location, if unknown, and then the credentials. The end of that
// chain drains the list, into transfers on success or failed items on error. A transfer runs on
// threadPool and hands its result back to the manager's thread, where finishTransfer reports it or
// sends the item round once more for fresh credentials.
struct TransferResult {
  QString failureName;  // set when the job itself failed
  OssPutOutcome outcome;
};

namespace {
// Used when the reply has no usable Expiration: 55 minutes, of which the renewal margin below
// leaves 50.
constexpr qint64 kDefaultLifetimeMs = 3300000;
constexpr qint64 kRenewBeforeMs = 300000;

const QStringList kCredentialCodes = {"SecurityTokenExpired", "InvalidSecurityToken", "InvalidAccessKeyId",
                                      "ExpiredToken", "InvalidAccessKeyId.NotFound"};

// Malformed JSON or a missing data object gives an empty object, so the callers' isEmpty checks
// cover those replies too.
QJsonObject dataOf(const QString& body) {
  return QJsonDocument::fromJson(body.toUtf8()).object().value("data").toObject();
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
}  // namespace

bool UploadManager::ossCredentialsValid() const {
  return !ossEndpoint.isEmpty() && !ossBucket.isEmpty() && !stsAccessKeyId.isEmpty() &&
         !stsAccessKeySecret.isEmpty() && !stsSecurityToken.isEmpty() && nowMs() < credentialsValidUntil;
}

// Endpoint and bucket stay, so the next fetch skips getOssInfo and goes straight to the STS
// request.
void UploadManager::invalidateOssCredentials() {
  stsAccessKeyId.clear();
  stsAccessKeySecret.clear();
  stsSecurityToken.clear();
  credentialsValidUntil = 0;
}

void UploadManager::ensureOssCredentialsAndUpload(UploadItem* item) {
  if (ossCredentialsValid()) return startActualFileUpload(item);
  if (!pendingUploads.contains(item)) pendingUploads.append(item);
  if (credentialsFetching) return;
  // Set before the request: with no base URL the error handler runs inside the call and clears the
  // flag, and setting it afterwards would block later fetches.
  credentialsFetching = true;
  if (!ossEndpoint.isEmpty() && !ossBucket.isEmpty()) return fetchStsCredentials();
  startOssUploadPrerequisites();
}

void UploadManager::startOssUploadPrerequisites() {
  if (apiBaseUrl_.isEmpty()) return handleGenericApiError("GetOssInfo", "API base URL is not set");
  qDebug() << "Fetching OSS info for the first time.";
  getFromApi(
      apiBaseUrl_ + "/oss/getOssInfo", headers, [this](const QString& body) { handleGetOssInfoSuccess(body); },
      [this](const QString& error, const QString& body) { handleGenericApiError("GetOssInfo", error + ' ' + body); });
}

void UploadManager::handleGetOssInfoSuccess(const QString& body) {
  const QJsonObject data = dataOf(body);
  ossEndpoint = data.value("endpoint").toString();
  ossBucket = data.value("bucket").toString();
  if (ossEndpoint.isEmpty() || ossBucket.isEmpty())
    return handleGenericApiError("GetOssInfo", "Invalid OSS info response");
  qDebug() << "Got OSS info, now fetching STS credentials.";
  fetchStsCredentials();
}

void UploadManager::fetchStsCredentials() {
  if (apiBaseUrl_.isEmpty()) return handleGenericApiError("GetSts", "API base URL is not set");
  qDebug() << "Fetching OSS STS credentials.";
  getFromApi(
      apiBaseUrl_ + "/oss/getsts", headers, [this](const QString& body) { handleGetStsSuccess(body); },
      [this](const QString& error, const QString& body) { handleGenericApiError("GetSts", error + ' ' + body); });
}

void UploadManager::handleGetStsSuccess(const QString& body) {
  const QJsonObject data = dataOf(body);
  stsAccessKeyId = data.value("AccessKeyId").toString();
  stsAccessKeySecret = data.value("AccessKeySecret").toString();
  stsSecurityToken = data.value("SecurityToken").toString();
  if (stsAccessKeyId.isEmpty() || stsAccessKeySecret.isEmpty() || stsSecurityToken.isEmpty())
    return handleGenericApiError("GetSts", "Invalid STS response");
  const qint64 now = nowMs();
  qint64 expiry = now + kDefaultLifetimeMs;
  const QString expiration = data.value("Expiration").toString();
  if (!expiration.isEmpty()) {
    const QDateTime parsed = QDateTime::fromString(expiration, Qt::ISODateWithMs);
    if (parsed.isValid() && parsed.toUTC().toMSecsSinceEpoch() > 0) expiry = parsed.toUTC().toMSecsSinceEpoch();
  }
  // An Expiration one hour ahead makes ossCredentialsValid turn false after 55 minutes, so later
  // items fetch anew before the credentials lapse.
  credentialsValidUntil = expiry - kRenewBeforeMs;
  credentialsFetching = false;
  qDebug() << "Got OSS credentials, expire(ms):" << credentialsValidUntil << "processing" << pendingUploads.size()
           << "pending uploads.";
  // Emptied before the loop, so items queued while it runs land in a fresh list. The transfers
  // start without another validity check; a reply with under five minutes left is used rather than
  // fetched again.
  const QList<UploadItem*> waiting = std::exchange(pendingUploads, {});
  for (UploadItem* item : waiting) startActualFileUpload(item);
}

void UploadManager::handleGenericApiError(const QString& step, const QString& error) {
  qWarning() << "Generic API Error at step" << step << ":" << error;
  credentialsFetching = false;
  const QList<UploadItem*> waiting = std::exchange(pendingUploads, {});
  for (UploadItem* item : waiting) {
    item->setErrorMessage(tr("%1 Error: %2").arg(step, error));
    item->setStatus(UploadItem::Failed);
  }
}

void UploadManager::startActualFileUpload(UploadItem* item) {
  if (!item) return;
  item->setStatus(UploadItem::Uploading);
  qDebug() << "Starting real OSS upload for:" << item->fileName();
  // The item can be deleted while its transfer runs; the guard then turns null and the result is
  // dropped.
  QPointer<UploadItem> guard(item);
  const QString name = item->fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  // For app.v2.apk the key is userFile/, 32 hex digits, then .apk; the random part keeps equal
  // file names from overwriting one another.
  const QString key = QStringLiteral("userFile/%1.%2")
                          .arg(QUuid::createUuid().toString(QUuid::Id128), dot < 0 ? QString() : name.mid(dot + 1));
  const QString path = item->filePath();
  // The job gets copies, so clearing or renewing the members meanwhile does not touch a running
  // transfer.
  const QString bucket = ossBucket;
  const OssClientConfiguration config{ossEndpoint, stsAccessKeyId, stsAccessKeySecret, stsSecurityToken};

  auto* watcher = new QFutureWatcher<TransferResult>(this);
  connect(watcher, &QFutureWatcher<TransferResult>::finished, this, [this, watcher, guard, key] {
    watcher->deleteLater();
    UploadItem* item = guard.data();
    if (!item) return;
    TransferResult result;
    if (watcher->future().resultCount() == 0)
      result.failureName = QStringLiteral("UploadNoResult");
    else
      result = watcher->future().result();
    if (result.outcome.success) objectKeys.insert(item, key);
    finishTransfer(item, result);
  });
  // Set after connecting, so that the finished signal of a quick job is not missed.
  watcher->setFuture(QtConcurrent::run(threadPool, [this, guard, config, bucket, key, path]() -> TransferResult {
    const auto progress = [this, guard](int64_t sent, int64_t total) {
      const int percent = total < 1 ? 0 : int(sent * 100 / total);
      // Queued to the manager's thread, where the guard is tested and the item touched.
      QMetaObject::invokeMethod(
          this, [guard, percent] {
            if (guard) guard->setProgress(percent);
          },
          Qt::QueuedConnection);
    };
    // The specific handlers come first: bad_alloc and QException both derive from std::exception
    // and would otherwise be reported under its name.
    try {
      return {{}, OssClient(config).putObject(bucket, key, path, progress)};
    } catch (const std::bad_alloc&) {
      return {QStringLiteral("UploadOutOfMemory"), {}};
    } catch (const QException&) {
      return {QStringLiteral("UploadQtException"), {}};
    } catch (const std::exception&) {
      return {QStringLiteral("UploadStandardException"), {}};
    } catch (...) {
      return {QStringLiteral("UploadUnknownException"), {}};
    }
  }));
}

void UploadManager::finishTransfer(UploadItem* item, const TransferResult& result) {
  if (!result.failureName.isEmpty()) {
    qWarning() << "[Upload] worker failed:" << result.failureName << "bytes:" << item->fileSize();
    return handleApiError("OSS PutObject", item, result.failureName);
  }
  if (result.outcome.success) {
    qDebug() << "OSS upload success for:" << item->fileName();
    credentialRetries.remove(item);
    return handleUpdateFinishSuccess(item);
  }
  const QString text = result.outcome.code + QStringLiteral(": ") + result.outcome.message;
  // The first such rejection raises the count from 0 to 1 and retries; a second finds 1 and falls
  // through to handleApiError. Success removes the count.
  if (kCredentialCodes.contains(result.outcome.code) && credentialRetries.value(item) <= 0) {
    credentialRetries.insert(item, credentialRetries.value(item) + 1);
    qWarning() << "OSS credentials expired during upload, refreshing and retrying:" << item->fileName();
    // Must come before the call below, which would otherwise find the rejected credentials still
    // valid by the clock and reuse them.
    invalidateOssCredentials();
    return ensureOssCredentialsAndUpload(item);
  }
  handleApiError("OSS PutObject", item, text);
}
