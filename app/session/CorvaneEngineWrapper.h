#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <memory>

#include "SdkEngine.h"

// The user interface's only door to the SDK (root-context `CorvaneEngine`):
// initialises and tears it down and makes the per-session bridge objects.
// User-interface thread only.
class CorvaneEngineWrapper : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY initializedChanged)

 public:
  // Null engine: the SDK's own entry singleton.
  explicit CorvaneEngineWrapper(std::unique_ptr<SdkEngine> engine = nullptr, QObject* parent = nullptr);
  ~CorvaneEngineWrapper() override;

  bool isInitialized() const { return initialized_; }

  Q_INVOKABLE bool init(const QString& appId, const QString& logPath = QString(), bool isInitEngine = false,
                        bool isPrivate = false);
  Q_INVOKABLE void setSdkHost(const QString& host);
  Q_INVOKABLE void setTrafficEventReportMeta(const QString& versionName, int versionCode);
  Q_INVOKABLE void setPublicStreamReportEnabled(bool enabled);
  // Stops every live bridge object it made, then destroys the SDK; once only.
  Q_INVOKABLE void cleanup();
  // Parentless objects the QML engine owns; null unless initialised and not shutting down.
  Q_INVOKABLE QObject* createPhoneClient();
  Q_INVOKABLE QObject* createBatchControlVideo();
  Q_INVOKABLE QObject* createBatchControlVideo(int streamType);
  Q_INVOKABLE QVariantList getVideoDeviceList();
  Q_INVOKABLE QVariantList getAudioDeviceList();

  SdkEngine* sdkEngine() const { return engine_.get(); }

 signals:
  void initializedChanged();

 private:
  bool canCreate() const;
  QObject* remember(QObject* wrapper);

  std::unique_ptr<SdkEngine> engine_;
  bool initialized_ = false;
  bool shuttingDown_ = false;
  QList<QPointer<QObject>> createdWrappers_;
};
