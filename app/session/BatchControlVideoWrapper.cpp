#include "BatchControlVideoWrapper.h"

#include <QDebug>

BatchControlVideoWrapper::BatchControlVideoWrapper(QObject* parent) : QObject(parent) {}

BatchControlVideoWrapper::BatchControlVideoWrapper(corvane::BatchControlVideo* video, QObject* parent)
    : QObject(parent), video_(video) {}

BatchControlVideoWrapper::~BatchControlVideoWrapper() = default;

void BatchControlVideoWrapper::setBatchControlObserver(QObject* observer) { observer_ = observer; }

void BatchControlVideoWrapper::setVideoSink(const QString& padCode, QObject* sink) {
  qDebug() << "BatchControlVideoWrapper::setVideoSink" << padCode << sink;
}

void BatchControlVideoWrapper::unsubscribe(const QString& padCode) {
  qDebug() << "BatchControlVideoWrapper::unsubscribe" << padCode;
}

void BatchControlVideoWrapper::stop(const QString& padCode) { qDebug() << "BatchControlVideoWrapper::stop" << padCode; }

void BatchControlVideoWrapper::stopAll() { qDebug() << "BatchControlVideoWrapper::stopAll"; }

QVariantMap BatchControlVideoWrapper::resolveRtcPodGroups(const QStringList& padCodes) const {
  QVariantMap groups;
  for (const char* route : {"bytePods", "velkPods", "vornPods", "p2pPods", "ignoredPods", "missingPods", "pendingPods"})
    groups.insert(QString::fromLatin1(route), QStringList());
  groups.insert(QStringLiteral("unresolvedPods"), padCodes);
  return groups;
}

void BatchControlVideoWrapper::shutdown() {
  stopAll();
  observer_ = nullptr;
  video_.reset();
}
