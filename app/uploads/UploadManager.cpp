/*
 * Drives each added file through a chain of asynchronous steps: hash on the pool, ask the API
 * whether it knows the file, read package facts for an APK, register the file, transfer it, report
 * completion and, if a phone was given, create an install task. Each step starts the next from its
 * completion callback and leaves its results in tables keyed by the item. Items can be deleted
 * between steps, so callbacks hold guarded pointers and stop when the item is gone. A failed step
 * marks the item Failed and ends its chain.
 */
#include "UploadManager.h"

#include <QDebug>
#include <QFile>
#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QtConcurrent>

#include "ApkParser.h"
#include "CrashReporterBridge.h"
#include "OssClient.h"

namespace {
// The envelope code that notifyCloudSpaceError passes on to listeners; other error codes only mark
// the item.
constexpr int kCloudSpaceFull = 1026;
// Applied to each API request as Qt's transfer timeout, which counts time without any bytes
// moving.
constexpr int kRequestTimeoutMs = 30000;

// A body that is not a JSON object gives an empty map, whose code reads as 0; the callers' test
// against 200 then treats it as a failure without a separate parse check.
QVariantMap envelopeOf(const QString& body) {
  return QJsonDocument::fromJson(body.toUtf8()).object().toVariantMap();
}

// For fields such as apkInfo and taskContent, which are sent as a string holding JSON, not as a
// nested object.
QString compact(const QVariantMap& map) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// An empty result means the file could not be opened or read. An empty file still has a 32-digit
// digest, so the two cases stay distinct.
QString md5Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file)) return {};  // reads in chunks: a large file stays out of memory
  return QString::fromLatin1(hash.result().toHex());
}

// Runs job on the pool; done gets its result back on the manager's thread.
template <typename T, typename Job, typename Done>
void runOnPool(QObject* owner, QThreadPool* pool, Job job, Done done) {
  // The job runs on a worker thread, so it should capture copies and leave items alone. Since
  // owner is the context of the connection, done runs on the owner's thread and is dropped if the
  // owner is gone.
  auto* watcher = new QFutureWatcher<T>(owner);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, owner, [watcher, done] {
    done(watcher->future().result());
    // Deferred because the watcher is still emitting the signal that led here.
    watcher->deleteLater();
  });
  // Comes after the connect, so that even a very short job cannot finish unnoticed.
  watcher->setFuture(QtConcurrent::run(pool, job));
}
}  // namespace

UploadManager::UploadManager(QObject* parent)
    : QObject(parent), model(new UploadQueueModel(this)), threadPool(new QThreadPool(this)) {
  // Hashing and APK parsing share these three threads; further jobs wait in the pool's queue.
  threadPool->setMaxThreadCount(3);
  qDebug() << "UploadManager initialized.";
  OssClient::initializeSdk();
}

UploadManager::~UploadManager() {
  qDebug() << "UploadManager destroyed.";
  // Waits without a time limit, so closing can last as long as the running jobs do. It has to come
  // before the shutdown below, which releases curl's global state for the whole process.
  threadPool->waitForDone(-1);
  OssClient::shutdownSdk();
}

void UploadManager::setApiBaseUrl(const QString& url) {
  if (url == apiBaseUrl_) return;
  apiBaseUrl_ = url;
  // Runs before the change signal, so listeners find crash upload already on the new address.
  refreshCrashUpload();
  qDebug() << "API base URL set to:" << url;
  emit apiBaseUrlChanged();
}

// Replaces the whole set rather than merging. Requests take the headers when they are sent, so
// items already under way use the new ones from their next step on.
void UploadManager::setHeaders(const QVariantMap& newHeaders) {
  headers = newHeaders;
  refreshCrashUpload();
  qDebug() << "Custom headers set.";
}

void UploadManager::setTargetDevice(const QString& equipmentId, const QString& padCode) {
  targetEquipmentId = equipmentId;
  targetPadCode = padCode;
}

void UploadManager::refreshCrashUpload() {
  // Address and headers are passed together, so both setters call this to keep crash upload in
  // step with the API settings. Without a bridge there is nothing to do.
  if (auto* bridge = CrashReporterBridge::instance())
    bridge->setUpload(apiBaseUrl_, QJsonObject::fromVariantMap(headers));
}

// Maps the suffix to the type number the API receives: 2 for APK, 3 for images, 6 for videos, 4
// for the rest. Only the text after the last dot counts, in any case: "a.b.jpg" gives JPG and 3,
// while "README" and "name." have no suffix and give 4.
int UploadManager::getFileType(const QString& fileName) {
  static const QSet<QString> images = {"PNG", "JPG", "JPEG", "JPE", "GIF", "BMP", "SVG", "WEBP", "TIFF", "TIF"};
  static const QSet<QString> videos = {"MP4", "AVI", "FLV",  "WMV", "MKV", "MOV",
                                       "M4V", "RM",  "RMVB", "OGV", "3GP", "3G2"};
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).toUpper();
  if (suffix == QLatin1String("APK")) return 2;
  if (images.contains(suffix)) return 3;
  if (videos.contains(suffix)) return 6;
  return 4;
}

void UploadManager::addUploads(const QList<QUrl>& fileUrls, const QString& padCode, const QString& equipmentId) {
  for (const QUrl& url : fileUrls) {
    // Remote URLs are skipped without a message to the caller, so fewer items than URLs may
    // appear.
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    qDebug() << "Adding file to upload queue:" << path;
    model->addUpload(path);
    // Relies on addUpload having appended exactly one row at the end; a model that sorts or
    // rejects files would hand back the wrong item here.
    UploadItem* item = model->getItem(model->rowCount() - 1);
    // Connected before any table entry is made, so entries cannot outlive their item.
    connect(item, &QObject::destroyed, this, &UploadManager::onItemDestroyed);
    fileTypes.insert(item, getFileType(item->fileName()));
    // Both values are needed to mark an install; with only one of them the file is simply
    // uploaded. Later steps test installPadCodes alone, which is why the two tables are filled
    // together.
    if (!padCode.isEmpty() && !equipmentId.isEmpty()) {
      qDebug() << "File marked for installation on padCode:" << padCode;
      installPadCodes.insert(item, padCode);
      installEquipmentIds.insert(item, equipmentId);
    }
    startHashingTask(item);
  }
}

void UploadManager::startHashingTask(UploadItem* item) {
  if (!item) return;
  qDebug() << "Starting hashing for:" << item->fileName();
  item->setStatus(UploadItem::Hashing);
  // The item may be removed while the worker reads the file. The worker gets only a copy of the
  // path, and the guard is looked at back on the manager's thread.
  QPointer<UploadItem> guard(item);
  const QString path = item->filePath();
  runOnPool<QString>(this, threadPool, [path] { return md5Of(path); }, [this, guard](const QString& digest) {
    UploadItem* item = guard.data();
    if (!item) return;
    // Checked after the hash, so a base URL set while the file was being read is still in time.
    if (apiBaseUrl_.isEmpty()) return handleApiError("uploadCheck", item, "FATAL: API base URL is not set");
    if (digest.isEmpty()) return handleApiError("Hashing", item, "Failed to calculate MD5");
    qDebug() << "Hashing finished for:" << item->fileName() << "MD5:" << digest;
    // Kept because startCreateUploadFileTask sends the same digest again.
    fileMd5s.insert(item, digest);
    item->setStatus(UploadItem::Checking);
    qDebug() << "Calling /cloudFile/uploadCheck for:" << item->fileName();
    const QVariantMap file{{"fileLength", item->fileSize()},
                           {"fileMd5", digest},
                           {"fileName", item->fileName()},
                           {"fileType", fileTypes.value(item, 4)}};
    postStep("/cloudFile/uploadCheck", "uploadCheck", item, {{"fileItems", QVariantList{file}}},
             [this](const QString& body, UploadItem* item) { handleCheckFileSuccess(body, item); });
  });
}

// An envelope code other than 200 ends the chain. An empty data list means the service does not
// have the file, and the upload goes on; otherwise the first entry supplies the file id and
// download URL, and no bytes are transferred.
void UploadManager::handleCheckFileSuccess(const QString& body, UploadItem* item) {
  qDebug() << "Handling /cloudFile/uploadCheck response for:" << item->fileName();
  const QVariantMap envelope = envelopeOf(body);
  if (envelope.value("code").toInt() != 200) {
    // The item is marked Failed before the space event goes out, so a listener to that event
    // already sees the final state.
    handleApiError("uploadCheck", item,
                   envelope.contains("msg") ? envelope.value("msg").toString() : QStringLiteral("Unknown error"));
    return notifyCloudSpaceError(item, envelope);
  }
  const QVariantList data = envelope.value("data").toList();
  if (data.isEmpty()) {
    qDebug() << "File does not exist on server, starting full upload process for:" << item->fileName();
    // APKs take a detour through the parser, which itself goes on to startCreateUploadFileTask;
    // other types go there directly.
    if (fileTypes.value(item, 4) == 2) return startApkParsingTask(item);
    return startCreateUploadFileTask(item);
  }
  qDebug() << "File exists on server (fast upload):" << item->fileName();
  const QVariantMap first = data.first().toMap();
  fileIds.insert(item, first.value("fileId").toLongLong());
  downloadUrls.insert(item, first.value("downloadUrl").toString());
  if (fileTypes.value(item, 4) == 6) emit cloudVideoReady();
  // With an install pending the item is not finished yet: the install reply sets the final status.
  // Without one a file already stored ends as Success, not FastUploaded.
  if (installPadCodes.contains(item)) return handleInstallSuccess(item, true);
  item->setStatus(UploadItem::Success);
}

void UploadManager::startApkParsingTask(UploadItem* item) {
  qDebug() << "Starting APK parsing for:" << item->fileName();
  item->setStatus(UploadItem::Checking);
  QPointer<UploadItem> guard(item);
  const QString path = item->filePath();
  // The parser is created inside the job and so lives on the worker thread, where its blocking run
  // of up to 30 seconds does not freeze the interface.
  runOnPool<ApkInfo>(this, threadPool, [path] { return ApkParser().parse(path); },
                     [this, guard](const ApkInfo& info) {
                       UploadItem* item = guard.data();
                       if (!item) return;
                       // An unreadable package stops here, before anything is registered with the
                       // service.
                       if (!info.valid) return handleApiError("Parsing", item, info.errorMessage);
                       qDebug() << "APK parsing finished for:" << item->fileName();
                       item->setApkInfo(info.packageName, info.versionName, info.versionCode);
                       // Stored for startCreateUploadFileTask, so it has to be in the table before
                       // the call below. A package without a label is listed under its file name.
                       apkInfoJsons.insert(item, compact({{"iconUrl", ""},
                                                          {"isSystem", false},
                                                          {"name", info.label.isEmpty() ? item->fileName() : info.label},
                                                          {"packageName", info.packageName},
                                                          {"packagePath", item->fileName()},
                                                          {"versionCode", info.versionCode},
                                                          {"versionName", info.versionName}}));
                       startCreateUploadFileTask(item);
                     });
}

// The service gets the file name only: the local path would tell it the account name.
QString UploadManager::defaultApkInfo(UploadItem* item) const {
  return compact({{"iconUrl", ""},
                  {"isSystem", false},
                  {"name", item->fileName()},
                  {"packageName", ""},
                  {"packagePath", item->fileName()},
                  {"versionCode", 0},
                  {"versionName", ""}});
}

// Registers the file with the service and gets its file id back. Relies on the digest stored after
// hashing and, for an APK, on the package JSON stored after parsing.
void UploadManager::startCreateUploadFileTask(UploadItem* item) {
  if (apiBaseUrl_.isEmpty()) return handleApiError("init", item, "API base URL is not set");
  qDebug() << "Calling /cloudFile/init for:" << item->fileName();
  const QString md5 = fileMd5s.value(item);
  // Empty for files that are not APKs, since only the parsing step fills this table; they get the
  // default set of facts.
  const QString apkInfo = apkInfoJsons.value(item);
  postStep("/cloudFile/init", "init", item,
           {{"apkInfo", apkInfo.isEmpty() ? defaultApkInfo(item) : apkInfo},
            {"fileLength", item->fileSize()},
            {"fileMd5", md5},
            {"fileOriginName", item->fileName()},
            {"fileType", fileTypes.value(item, 4)},
            {"md5", md5},
            {"operType", 2},
            {"userId", userId}},
           [this](const QString& body, UploadItem* item) { handleCreateUploadFileSuccess(body, item); });
}

void UploadManager::handleCreateUploadFileSuccess(const QString& body, UploadItem* item) {
  const QVariantMap envelope = envelopeOf(body);
  if (envelope.value("code").toInt() != 200) {
    handleApiError("init", item, envelope.value("msg").toString());
    return notifyCloudSpaceError(item, envelope);
  }
  // Here data is the bare file id, unlike the check reply, where it is a list of entries.
  const qint64 fileId = envelope.value("data").toLongLong();
  qDebug() << "Received fileId:" << fileId << "for:" << item->fileName();
  // Has to be stored before the transfer begins, because the completion report looks it up by
  // item.
  fileIds.insert(item, fileId);
  ensureOssCredentialsAndUpload(item);
}

// Sends the completion report for a transferred file; its reply ends the item or leads on to the
// install. The file id and object key must already be in their tables.
void UploadManager::handleUpdateFinishSuccess(UploadItem* item) {
  if (!item) return;
  if (apiBaseUrl_.isEmpty()) return handleApiError("updateCloudFileFinish", item, "API base URL is not set");
  qDebug() << "Calling /padTask/updateCloudFileFinish for:" << item->fileName();
  postStep("/padTask/updateCloudFileFinish", "updateCloudFileFinish", item,
           {{"fileId", fileIds.value(item)}, {"filePath", objectKeys.value(item)}},
           [this](const QString& body, UploadItem* item) {
             const QVariantMap envelope = envelopeOf(body);
             if (envelope.value("code").toInt() != 200) {
               handleApiError("updateCloudFileFinish", item,
                              envelope.contains("msg") ? envelope.value("msg").toString()
                                                       : QStringLiteral("Invalid upload completion response"));
               return notifyCloudSpaceError(item, envelope);
             }
             // Sent before the install branch, so a stored video is announced even if creating the
             // install task fails later.
             if (fileTypes.value(item, 4) == 6) emit cloudVideoReady();
             if (installPadCodes.contains(item)) return handleInstallSuccess(item, false);
             item->setStatus(UploadItem::Success);
           });
}

// "Fast Uploaded" only when the service already had the file; a transferred one is an ordinary success.
void UploadManager::handleInstallSuccess(UploadItem* item, bool alreadyStored) {
  // Asks the service to create the install task for a file it already holds. Reached from the
  // check reply with alreadyStored true, or from the completion reply with false.
  if (!item) return;
  if (apiBaseUrl_.isEmpty()) return handleApiError("addPadTaskByJiGuang", item, "API base URL is not set");
  qDebug() << "Calling /padTask/addPadTaskByJiGuang for:" << item->fileName();
  // Set before the request because the reply handler compares the status with it.
  item->setStatus(UploadItem::Finishing);
  const QString content = compact({{"downloadUrl", downloadUrls.value(item)},
                                   {"fileId", fileIds.value(item)},
                                   {"fileName", item->fileName()},
                                   {"fileType", fileTypes.value(item, 4)}});
  const QVariantMap task{{"equipmentId", installEquipmentIds.value(item)},
                         {"padCode", installPadCodes.value(item)},
                         {"taskContent", content},
                         {"taskType", 10000}};
  postStep("/padTask/addPadTaskByJiGuang", "addPadTaskByJiGuang", item, {{"taskList", QVariantList{task}}},
           [this, alreadyStored](const QString& body, UploadItem* item) {
             const QVariantMap envelope = envelopeOf(body);
             if (envelope.value("code").toInt() != 200) {
               handleApiError("addPadTaskByJiGuang", item, envelope.value("msg").toString());
               return notifyCloudSpaceError(item, envelope);
             }
             qDebug() << "Install task created successfully for:" << item->fileName();
             item->setStatus(alreadyStored && item->status() == UploadItem::Finishing ? UploadItem::FastUploaded
                                                                                      : UploadItem::Success);
           });
}

// Common end for a failed step. A null item is ignored.
void UploadManager::handleApiError(const QString& apiName, UploadItem* item, const QString& errorString) {
  if (!item) return;
  qDebug() << "API Error for" << item->fileName() << "at step" << apiName << ":" << errorString;
  // The text is set before the status, so a view reacting to Failed finds the reason in place.
  // Both values go into one arg call, so a "%1" inside a server message is not replaced in turn.
  // Step "init" gives, for example, "init Error: API base URL is not set".
  item->setErrorMessage(tr("%1 Error: %2").arg(apiName, errorString));
  item->setStatus(UploadItem::Failed);
}

// Takes the envelope by value because it adds the phone to it. padCode is empty when the file was
// not meant for a phone.
void UploadManager::notifyCloudSpaceError(UploadItem* item, QVariantMap envelope) {
  if (envelope.value("code").toInt() != kCloudSpaceFull) return;
  envelope.insert("padCode", installPadCodes.value(item));
  emit eventUploadUpdate(envelope);
}

void UploadManager::onItemDestroyed(QObject* obj) {
  qDebug() << "Cleaning up destroyed upload item:" << obj;
  // Only a key now: the item part of the object is already gone.
  auto* item = reinterpret_cast<UploadItem*>(obj);
  // A later item can be allocated at the same address and would inherit whatever is left here, so
  // a new table keyed by item needs its removal in this method too.
  for (auto* table : {&fileMd5s, &downloadUrls, &apkInfoJsons, &installPadCodes, &installEquipmentIds, &objectKeys})
    table->remove(item);
  fileIds.remove(item);
  fileTypes.remove(item);
  credentialRetries.remove(item);
  // The waiting list holds raw pointers, so a deleted item must not stay in it.
  pendingUploads.removeAll(item);
}

void UploadManager::postStep(const QString& path, const QString& step, UploadItem* item, const QVariantMap& body,
                             std::function<void(const QString&, UploadItem*)> onSuccess) {
  QPointer<UploadItem> guard(item);
  // Only transport and HTTP failures reach the error callback. A reply that arrives normally with
  // an error code in its envelope goes to onSuccess, which has to check the code itself.
  postJsonToApi(
      apiBaseUrl_ + path, headers, QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(),
      [guard, onSuccess](const QString& reply) {
        if (guard) onSuccess(reply, guard.data());
      },
      [this, guard, step](const QString& error, const QString& reply) {
        // Includes the reply body, since the service may explain an HTTP error there.
        if (guard) handleApiError(step, guard.data(), error + QLatin1Char(' ') + reply);
      });
}

namespace {
void finishReply(QNetworkReply* reply, const UploadManager::Success& onSuccess,
                 const UploadManager::Failure& onError) {
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, onSuccess, onError] {
    // Read before the error test because HTTP error replies carry a body too. An aborted reply,
    // for instance after a timeout, may already be closed, and reading it would only raise a
    // warning.
    const QString body = reply->isOpen() ? QString::fromUtf8(reply->readAll()) : QString();
    if (reply->error() != QNetworkReply::NoError) {
      if (onError) onError(reply->errorString(), body);
    } else if (onSuccess) {
      onSuccess(body);
    }
    // Deletion waits for the event loop, as the reply is still emitting finished at this point.
    reply->deleteLater();
  });
}

QNetworkRequest requestFor(const QString& url, const QVariantMap& headers) {
  QNetworkRequest request{QUrl(url)};
  for (auto it = headers.cbegin(); it != headers.cend(); ++it)
    request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
  request.setTransferTimeout(kRequestTimeoutMs);
  return request;
}
}  // namespace

void UploadManager::postJsonToApi(const QString& url, const QVariantMap& headers, const QByteArray& body,
                                  Success onSuccess, Failure onError) {
  // Created with the first request, in either of the two request methods, and then reused so that
  // connections can be kept alive.
  if (!network) network = new QNetworkAccessManager(this);
  QNetworkRequest request = requestFor(url, headers);
  // Set after the custom headers, so it replaces a Content-Type given there.
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  finishReply(network->post(request, body), onSuccess, onError);
}

// Same handling of headers, timeout and callbacks as for a post, without a body.
void UploadManager::getFromApi(const QString& url, const QVariantMap& headers, Success onSuccess, Failure onError) {
  if (!network) network = new QNetworkAccessManager(this);
  finishReply(network->get(requestFor(url, headers)), onSuccess, onError);
}
