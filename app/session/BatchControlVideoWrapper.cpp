/*
 * Carries QML calls to the SDK's batch video object, converting strings, lists and maps on the
 * way, and ties each device to a render item through a proxy. setVideoSink keeps three maps in
 * step: pod to proxy, item to pod, and item to the connection that watches for its destruction. An
 * item is bound to one pod at a time and a proxy has one target, so a new pair first undoes the
 * old ones. The SDK only gets the proxy, which stays until shutdown has released the SDK object.
 */
#include "BatchControlVideoWrapper.h"

#include <QDebug>
#include <chrono>

#include "BatchControlObserverWrapper.h"
#include "VideoRenderSinkProxy.h"

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// An entry with no string form becomes an empty string instead of being skipped, so the result is
// as long as the input.
std::vector<std::string> utf8List(const QVariantList& list) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(list.size()));
  for (const QVariant& v : list) out.push_back(v.toString().toStdString());
  return out;
}

QStringList qtList(const std::vector<std::string>& list) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(list.size()));
  for (const std::string& s : list) out.append(QString::fromStdString(s));
  return out;
}

// A steady clock, so ages do not jump when the system time is changed. legLastFrameAgeMs subtracts
// the SDK's frame time from it, so both must count on the same clock.
int64_t steadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

BatchControlVideoWrapper::BatchControlVideoWrapper(corvane::BatchControlVideo* video, int fixedStreamType,
                                                   QObject* parent)
    : QObject(parent), video_(video), fixedStreamType_(fixedStreamType) {
  proxies_.max_load_factor(1.0f);
  overlayProxies_.max_load_factor(1.0f);
  sinkBindings_.max_load_factor(1.0f);
  sinkWatches_.max_load_factor(1.0f);
}

// After an earlier shutdown video_ is null and the maps it walks are empty, so this second run
// does nothing.
BatchControlVideoWrapper::~BatchControlVideoWrapper() { shutdown(); }

// A missing key reads as an invalid QVariant and so gives 0, false or an empty string; no error is
// reported.
corvane::BatchPhoneConfig BatchControlVideoWrapper::configFromMap(const QVariantMap& map) {
  corvane::BatchPhoneConfig c;
  c.requestId = map.value(QStringLiteral("requestId")).toULongLong();
  c.token = utf8(map.value(QStringLiteral("token")).toString());
  c.userId = utf8(map.value(QStringLiteral("userId")).toString());
  c.uuid = utf8(map.value(QStringLiteral("uuid")).toString());
  c.expireTime = map.value(QStringLiteral("expireTime")).toInt();
  c.pushPublicStream = map.value(QStringLiteral("pushPublicStream")).toBool();
  c.visibleBackfill = map.value(QStringLiteral("visibleBackfill")).toBool();
  c.prefetch = map.value(QStringLiteral("prefetch")).toBool();
  // Without a level map the three fields keep the config's own defaults. With one, a key it lacks
  // is set to 0: a level holding only fps 15 also sets resolution and bitrate to 0.
  const QVariant level = map.value(QStringLiteral("level"));
  if (level.canConvert<QVariantMap>()) {
    const QVariantMap l = level.toMap();
    c.resolution = l.value(QStringLiteral("resolution")).toInt();
    c.fps = l.value(QStringLiteral("fps")).toInt();
    c.bitrate = l.value(QStringLiteral("bitrate")).toInt();
  }
  const QVariant pods = map.value(QStringLiteral("podIdList"));
  if (pods.canConvert<QVariantList>()) c.podIdList = utf8List(pods.toList());
  c.viewportPreview = map.value(QStringLiteral("viewportPreview")).toBool();
  c.singlePreviewReissuePad = utf8(map.value(QStringLiteral("singlePreviewReissuePad")).toString());
  c.initialVisiblePods = utf8List(map.value(QStringLiteral("initialVisiblePods")).toList());
  // The mixed router decides the route per device from the token reply.
  c.streamType = 0;
  return c;
}

void BatchControlVideoWrapper::start(const QVariantMap& config) {
  if (video_) video_->start(configFromMap(config));
}

void BatchControlVideoWrapper::stop(const QString& podId) {
  if (!video_) return;
  video_->stop(utf8(podId));
  // Noted after the stop, since it is the stopped legs that leave memory behind.
  trimmer_.noteRelease();
}

void BatchControlVideoWrapper::stop(const QVariantList& podList) {
  if (!video_) return;
  video_->stop(utf8List(podList));
  trimmer_.noteRelease();
}

void BatchControlVideoWrapper::stopAll() {
  if (!video_) return;
  video_->stopAll();
  trimmer_.noteRelease();
}

bool BatchControlVideoWrapper::contains(const QString& podId) { return video_ && video_->contains(utf8(podId)); }

int BatchControlVideoWrapper::buildingLegs() { return video_ ? video_->buildingLegs() : 0; }

qint64 BatchControlVideoWrapper::legLastFrameAgeMs(const QString& podId) {
  if (!video_) return -2;
  const int64_t last = video_->lastFrameMs(utf8(podId));
  // A last time of 0 means no frame yet. Otherwise a frame at 5000 ms read at 5120 ms gives an age
  // of 120.
  return last == 0 ? -1 : steadyNowMs() - last;
}

void BatchControlVideoWrapper::dumpLegStats(const QString& podId) {
  if (video_) video_->dumpLegStats(utf8(podId));
}

quint64 BatchControlVideoWrapper::decodedFrameCount(const QString& podId) {
  return video_ ? video_->decodedFrameCount(utf8(podId)) : 0;
}

void BatchControlVideoWrapper::setRetainPreviewFrames(bool enabled) {
  if (video_) video_->setRetainPreviewFrames(enabled);
}

void BatchControlVideoWrapper::subscribe(const QString& podId) {
  if (video_) video_->subscribe(utf8(podId));
}

void BatchControlVideoWrapper::subscribe(const QVariantList& stdPodList) {
  if (video_) video_->subscribe(utf8List(stdPodList));
}

void BatchControlVideoWrapper::unsubscribe(const QString& podId) {
  if (video_) video_->unsubscribe(utf8(podId));
}

bool BatchControlVideoWrapper::refresh(const QVariantList& podList) {
  return video_ && video_->refresh(utf8List(podList));
}

QVariantMap BatchControlVideoWrapper::resolveRtcPodGroups(const QVariantList& podList) {
  corvane::BatchRtcPodGroups g;
  if (video_) {
    g = video_->resolveRtcPodGroups(utf8List(podList));
  } else {
    // With no SDK object to ask, each pod is reported as both missing and unresolved and the other
    // six groups stay empty. The caller finds all eight keys either way.
    g.missingPods = utf8List(podList);
    g.unresolvedPods = g.missingPods;
  }
  return {{QStringLiteral("bytePods"), qtList(g.bytePods)},       {QStringLiteral("velkPods"), qtList(g.velkPods)},
          {QStringLiteral("vornPods"), qtList(g.vornPods)},       {QStringLiteral("p2pPods"), qtList(g.p2pPods)},
          {QStringLiteral("ignoredPods"), qtList(g.ignoredPods)}, {QStringLiteral("missingPods"), qtList(g.missingPods)},
          {QStringLiteral("pendingPods"), qtList(g.pendingPods)}, {QStringLiteral("unresolvedPods"), qtList(g.unresolvedPods)}};
}

// Makes the proxy on first use and keeps it after the item is unbound, so a pod that is bound
// again gets the same proxy back.
VideoRenderSinkProxy* BatchControlVideoWrapper::proxyFor(const std::string& pod) {
  auto it = proxies_.find(pod);
  if (it != proxies_.end()) return it->second;
  auto* proxy = new VideoRenderSinkProxy(this);
  proxies_.emplace(pod, proxy);
  return proxy;
}

void BatchControlVideoWrapper::dropWatch(QObject* item) {
  auto it = sinkWatches_.find(item);
  if (it == sinkWatches_.end()) return;
  // Disconnected before the handle is erased: without the handle the connection could not be
  // undone here, and binding the item again would add a second one.
  disconnect(it->second);
  sinkWatches_.erase(it);
}

void BatchControlVideoWrapper::setSdkSink(const std::string& pod, corvane::VideoRenderSink* sink) {
  // The insert fails when the pod is already marked as cleared, which ends the call here. For one
  // pod the calls clear, clear, proxy, clear reach the SDK as clear, proxy, clear. A non-null sink
  // is always passed on. video_ is used unchecked, so callers test it first.
  if (!sink && !clearedInSdk_.insert(pod).second) return;
  if (sink) clearedInSdk_.erase(pod);
  video_->setVideoSink(pod, sink);
}

void BatchControlVideoWrapper::setVideoSink(const QString& podId, QObject* sink) {
  if (!video_) return;
  const std::string pod = utf8(podId);
  if (!sink && proxies_.find(pod) == proxies_.end()) {
    // Nothing bound here: the SDK's sink is cleared without making a proxy (the grid clears
    // every device of a long list this way).
    setSdkSink(pod, nullptr);
    return;
  }
  VideoRenderSinkProxy* proxy = proxyFor(pod);
  QObject* current = proxy->target();
  // A repeat counts only when the proxy's target and the item's own binding both name this pair;
  // then the SDK is not called at all.
  if (sink && current == sink) {
    auto bound = sinkBindings_.find(sink);
    if (bound != sinkBindings_.end() && bound->second == pod) return;
  }
  // The pod's previous item loses its binding and its watch, whether another item takes over or
  // sink is null. Left in place, its later destruction would clear the pod's new item.
  if (current && current != sink) {
    auto bound = sinkBindings_.find(current);
    if (bound != sinkBindings_.end() && bound->second == pod) sinkBindings_.erase(bound);
    dropWatch(current);
  }
  if (sink) {
    auto bound = sinkBindings_.find(sink);
    if (bound != sinkBindings_.end() && bound->second != pod) {
      // A grid tile recycled for another device.
      const std::string oldPod = bound->second;
      qWarning().noquote() << "BatchControlVideoWrapper: render item reused, oldPod=" << QString::fromStdString(oldPod)
                           << "newPod=" << podId;
      // If the item showed pod A and now goes to B, A's proxy loses its target and the SDK's sink
      // for A is cleared before B is bound; otherwise both pods would draw into one item. The
      // watch stays, as it belongs to the item and not to the pod.
      auto old = proxies_.find(oldPod);
      if (old != proxies_.end()) old->second->setTarget(nullptr);
      setSdkSink(oldPod, nullptr);
      sinkBindings_.erase(bound);
    }
  }
  // A cast across from QObject to the sink interface, which succeeds for a class deriving from
  // both, as ArgbVideoItem does. The target is set before the SDK gets the proxy, so a frame sent
  // during the attach already has somewhere to go.
  if (sink && dynamic_cast<corvane::VideoRenderSink*>(sink)) {
    proxy->setTarget(sink);
    sinkBindings_[sink] = pod;
    if (sinkWatches_.find(sink) == sinkWatches_.end()) {
      // Direct, so the binding is removed while the item is still being destroyed. Only its
      // QObject part is left by then, so the pointer serves just as a map key.
      sinkWatches_.emplace(sink, connect(sink, &QObject::destroyed, this,
                                         [this, sink] { cleanupSinkBinding(sink); }, Qt::DirectConnection));
    }
    setSdkSink(pod, proxy);
    // A last frame the SDK replayed while attaching shows at once.
    proxy->flushReplayFrame();
    return;
  }
  // A null sink reaches the SDK even for a device never bound, so nothing stays attached there.
  proxy->setTarget(nullptr);
  setSdkSink(pod, nullptr);
  // An object of the wrong type has unbound the pod just as null would; only this warning tells
  // them apart.
  if (sink) qWarning().noquote() << "BatchControlVideoWrapper: invalid render target type, pod=" << podId;
}

void BatchControlVideoWrapper::cleanupSinkBinding(QObject* item) {
  auto bound = sinkBindings_.find(item);
  if (bound != sinkBindings_.end()) {
    // Copied, because erasing the entry destroys the string it holds.
    const std::string pod = bound->second;
    sinkBindings_.erase(bound);
    auto proxy = proxies_.find(pod);
    if (proxy != proxies_.end()) proxy->second->setTarget(nullptr);
    if (video_) setSdkSink(pod, nullptr);
  }
  // No disconnect is needed: Qt drops the connections of a destroyed sender itself.
  sinkWatches_.erase(item);
}

// Overlays have proxies of their own and stay out of the item maps, so each call reaches the SDK,
// repeated clears included.
void BatchControlVideoWrapper::setOverlaySink(const QString& podId, QObject* sink) {
  if (!video_) return;
  const std::string pod = utf8(podId);
  auto it = overlayProxies_.find(pod);
  if (it == overlayProxies_.end() && !sink) {
    video_->setOverlaySink(pod, nullptr);
    return;
  }
  if (it == overlayProxies_.end()) it = overlayProxies_.emplace(pod, new VideoRenderSinkProxy(this)).first;
  VideoRenderSinkProxy* proxy = it->second;
  const bool accepted = sink && dynamic_cast<corvane::VideoRenderSink*>(sink);
  proxy->setTarget(accepted ? sink : nullptr);
  video_->setOverlaySink(pod, accepted ? proxy : nullptr);
}

void BatchControlVideoWrapper::setBatchControlObserver(QObject* observer) {
  if (!video_) return;
  // Otherwise the old observer's destruction would later detach the new one.
  if (observer_) disconnect(observer_, &QObject::destroyed, this, &BatchControlVideoWrapper::onBatchControlObserverDestroyed);
  if (!observer) {
    observer_.clear();
    video_->setBatchControlObserver(nullptr);
    return;
  }
  auto* wrapper = qobject_cast<BatchControlObserverWrapper*>(observer);
  if (!wrapper) {
    qWarning() << "BatchControlVideoWrapper::setBatchControlObserver invalid observer type";
    observer_.clear();
    video_->setBatchControlObserver(nullptr);
    return;
  }
  observer_ = observer;
  connect(observer, &QObject::destroyed, this, &BatchControlVideoWrapper::onBatchControlObserverDestroyed,
          Qt::UniqueConnection);
  video_->setBatchControlObserver(wrapper);
}

// The SDK was given the observer itself and not a proxy, so it must be told when that object goes.
void BatchControlVideoWrapper::onBatchControlObserverDestroyed() {
  observer_.clear();
  if (video_) video_->setBatchControlObserver(nullptr);
}

void BatchControlVideoWrapper::shutdown() {
  // Watches go first, so an item destroyed later no longer calls back into this object.
  for (auto& watch : sinkWatches_) disconnect(watch.second);
  sinkWatches_.clear();
  sinkBindings_.clear();
  clearedInSdk_.clear();
  if (video_) {
    video_->setBatchControlObserver(nullptr);
    // Stops every leg and lets go of every sink: no SDK thread calls a proxy after this.
    video_.reset();
  }
  // Overlay proxies are not deleted here; as children they go with the wrapper.
  for (auto& proxy : proxies_) delete proxy.second;
  proxies_.clear();
}
