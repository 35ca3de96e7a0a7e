/*
 * Declares the object that the interface uses to queue files and follow their upload. Calls from
 * the interface set the API address, headers and user, and addUploads starts the work; afterwards
 * private handlers pass each item from step to step. What a step learns is kept in tables keyed by
 * the item's address, which later steps read and the item's destruction clears. Credentials and
 * bucket are held once for the manager, not per item.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>

#include <functional>

#include "UploadItem.h"
#include "UploadQueueModel.h"

class QNetworkAccessManager;
// A forward declaration is enough, as only a reference to it appears below.
struct TransferResult;

// Carries local files to the service's storage and, given a phone, installs them there
// (root-context `uploadManager`). All bookkeeping stays on the user-interface thread.
class UploadManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(UploadQueueModel* model READ queueModel CONSTANT)
  Q_PROPERTY(QString apiBaseUrl READ apiBaseUrl WRITE setApiBaseUrl NOTIFY apiBaseUrlChanged)

 public:
  using Success = std::function<void(const QString& body)>;
  using Failure = std::function<void(const QString& error, const QString& body)>;

  explicit UploadManager(QObject* parent = nullptr);
  ~UploadManager() override;

  // The model is created in the constructor and is a child of the manager, so callers must not
  // delete it.
  UploadQueueModel* queueModel() const { return model; }

  Q_INVOKABLE QString apiBaseUrl() const { return apiBaseUrl_; }
  Q_INVOKABLE void setApiBaseUrl(const QString& url);
  Q_INVOKABLE void setHeaders(const QVariantMap& headers);
  // The parameter hides the member of the same name, hence this->.
  Q_INVOKABLE void setUserId(int userId) { this->userId = userId; }
  Q_INVOKABLE void setTargetDevice(const QString& equipmentId, const QString& padCode);

  static int getFileType(const QString& fileName);

 signals:
  void apiBaseUrlChanged();
  // Carries the service's reply envelope with padCode added, sent when the service reports the
  // space-full code.
  void eventUploadUpdate(const QVariantMap& eventData);
  // Sent once a video is known to be stored, whether it was just transferred or was there before.
  void cloudVideoReady();

 public slots:
  // The files are also installed when both padCode and equipmentId are given; otherwise they are
  // only uploaded.
  void addUploads(const QList<QUrl>& fileUrls, const QString& padCode = QString(),
                  const QString& equipmentId = QString());

 private slots:
  void onItemDestroyed(QObject* obj);
  void handleUpdateFinishSuccess(UploadItem* item);
  void handleApiError(const QString& apiName, UploadItem* item, const QString& errorString);

 private:
  void startHashingTask(UploadItem* item);
  void handleCheckFileSuccess(const QString& body, UploadItem* item);
  void startApkParsingTask(UploadItem* item);
  void startCreateUploadFileTask(UploadItem* item);
  void handleCreateUploadFileSuccess(const QString& body, UploadItem* item);
  void handleInstallSuccess(UploadItem* item, bool alreadyStored);
  void notifyCloudSpaceError(UploadItem* item, QVariantMap envelope);
  QString defaultApkInfo(UploadItem* item) const;
  void refreshCrashUpload();

  // Object-storage stage.
  void ensureOssCredentialsAndUpload(UploadItem* item);
  bool ossCredentialsValid() const;
  void invalidateOssCredentials();
  void startOssUploadPrerequisites();
  void fetchStsCredentials();
  void handleGetOssInfoSuccess(const QString& body);
  void handleGetStsSuccess(const QString& body);
  void handleGenericApiError(const QString& step, const QString& error);
  void startActualFileUpload(UploadItem* item);
  void finishTransfer(UploadItem* item, const TransferResult& result);

  // Either callback may be empty; finishReply tests them before the call.
  void postJsonToApi(const QString& url, const QVariantMap& headers, const QByteArray& body, Success onSuccess,
                     Failure onError);
  void getFromApi(const QString& url, const QVariantMap& headers, Success onSuccess, Failure onError);
  // Sends a JSON body to a path of the API; the reply continues only while the item exists.
  void postStep(const QString& path, const QString& step, UploadItem* item, const QVariantMap& body,
                std::function<void(const QString&, UploadItem*)> onSuccess);

  UploadQueueModel* model = nullptr;
  QThreadPool* threadPool = nullptr;
  // Null until the first request creates it.
  QNetworkAccessManager* network = nullptr;
  QString apiBaseUrl_;
  QVariantMap headers;
  // Stays -1 until setUserId is called and is sent as it stands when a file is registered.
  int userId = -1;
  QString targetEquipmentId, targetPadCode;

  // The keys serve for lookup only and keep no item alive. A missing entry reads as an empty or
  // zero value, except for file types, where callers pass 4 as the fallback.
  QHash<UploadItem*, QString> fileMd5s;
  // Comes from the check reply when the service already has the file, otherwise from the init
  // reply.
  QHash<UploadItem*, qint64> fileIds;
  QHash<UploadItem*, QString> downloadUrls;
  QHash<UploadItem*, QString> apkInfoJsons;
  QHash<UploadItem*, int> fileTypes;
  // An entry in installPadCodes is what marks an item for installation; the second table is read
  // only when the task is built.
  QHash<UploadItem*, QString> installPadCodes, installEquipmentIds;
  // Read by the completion report, which sends the key as filePath.
  QHash<UploadItem*, QString> objectKeys;
  QHash<UploadItem*, int> credentialRetries;

  QString ossEndpoint, ossBucket;
  QString stsAccessKeyId, stsAccessKeySecret, stsSecurityToken;
  qint64 credentialsValidUntil = 0;
  bool credentialsFetching = false;
  // Raw pointers, kept valid by onItemDestroyed, which removes an item from the list as it is
  // destroyed.
  QList<UploadItem*> pendingUploads;
};
