#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "HeapTrimmer.h"
#include "corvane/BatchControlVideo.h"

class VideoRenderSinkProxy;

// The device grid's batch video (QML type `BatchControlVideo`). It owns its SDK
// object and one sink proxy per device, so the SDK never holds a QML item: a tile
// is bound to a device's proxy by the item's identity and unbound when the item
// is destroyed. After shutdown every call does nothing and answers empty.
class BatchControlVideoWrapper : public QObject {
  Q_OBJECT
  Q_PROPERTY(int fixedStreamType READ fixedStreamType CONSTANT)

 public:
  // fixedStreamType 0: the router over every stream type.
  explicit BatchControlVideoWrapper(corvane::BatchControlVideo* video = nullptr, int fixedStreamType = 0,
                                    QObject* parent = nullptr);
  ~BatchControlVideoWrapper() override;

  int fixedStreamType() const { return fixedStreamType_; }

  // The start map of the grid and of event sync as the SDK's start parameters.
  static corvane::BatchPhoneConfig configFromMap(const QVariantMap& config);

  Q_INVOKABLE void start(const QVariantMap& config);
  Q_INVOKABLE void stop(const QString& podId);
  Q_INVOKABLE void stop(const QVariantList& podList);
  Q_INVOKABLE void stopAll();
  Q_INVOKABLE bool contains(const QString& podId);
  Q_INVOKABLE int buildingLegs();
  // -1: no frame yet; -2: no batch video.
  Q_INVOKABLE qint64 legLastFrameAgeMs(const QString& podId);
  Q_INVOKABLE void dumpLegStats(const QString& podId);
  Q_INVOKABLE quint64 decodedFrameCount(const QString& podId);
  Q_INVOKABLE void setRetainPreviewFrames(bool enabled);
  Q_INVOKABLE void subscribe(const QString& podId);
  // The whole wanted set at once.
  Q_INVOKABLE void subscribe(const QVariantList& stdPodList);
  Q_INVOKABLE void unsubscribe(const QString& podId);
  Q_INVOKABLE bool refresh(const QVariantList& podList);
  Q_INVOKABLE QVariantMap resolveRtcPodGroups(const QVariantList& podList);
  Q_INVOKABLE void setVideoSink(const QString& podId, QObject* sink);
  Q_INVOKABLE void setOverlaySink(const QString& podId, QObject* sink);
  Q_INVOKABLE void setBatchControlObserver(QObject* observer);
  // Program exit: the SDK object goes first, then the proxies it held.
  Q_INVOKABLE void shutdown();

 public slots:
  void onBatchControlObserverDestroyed();

 private:
  VideoRenderSinkProxy* proxyFor(const std::string& pod);
  void dropWatch(QObject* item);
  // The SDK's sink for a pod; a clear that follows a clear is not sent again.
  void setSdkSink(const std::string& pod, corvane::VideoRenderSink* sink);
  void cleanupSinkBinding(QObject* item);

  std::unique_ptr<corvane::BatchControlVideo> video_;
  int fixedStreamType_;
  QPointer<QObject> observer_;
  // Stopped legs leave their memory free in the heap.
  HeapTrimmer trimmer_;
  // Proxies are children of the wrapper; the maps only find them.
  std::unordered_map<std::string, VideoRenderSinkProxy*> proxies_;
  std::unordered_map<std::string, VideoRenderSinkProxy*> overlayProxies_;
  std::unordered_map<QObject*, std::string> sinkBindings_;
  std::unordered_map<QObject*, QMetaObject::Connection> sinkWatches_;
  // Pods whose last sink sent to the SDK was null. Only this wrapper gives the
  // SDK sinks, so a pod in here has none there, and a clear of it (a blocking
  // call into the SDK's thread, made for hundreds of devices a viewport) is skipped.
  std::unordered_set<std::string> clearedInSdk_;
};
