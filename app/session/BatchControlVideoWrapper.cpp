#include "BatchControlVideoWrapper.h"

#include <QDebug>

BatchControlVideoWrapper::BatchControlVideoWrapper(corvane::BatchControlVideo* video, int fixedStreamType,
                                                   QObject* parent)
    : QObject(parent), video_(video), fixedStreamType_(fixedStreamType) {}

BatchControlVideoWrapper::~BatchControlVideoWrapper() { shutdown(); }

void BatchControlVideoWrapper::setBatchControlObserver(QObject* observer) {
  qDebug() << "BatchControlVideoWrapper::setBatchControlObserver" << observer;
}

void BatchControlVideoWrapper::stopAll() { qDebug() << "BatchControlVideoWrapper::stopAll"; }

void BatchControlVideoWrapper::setVideoSink(const QString& padCode, QObject* sink) {
  qDebug() << "BatchControlVideoWrapper::setVideoSink" << padCode << sink;
}

void BatchControlVideoWrapper::unsubscribe(const QString& padCode) {
  qDebug() << "BatchControlVideoWrapper::unsubscribe" << padCode;
}

void BatchControlVideoWrapper::stop(const QString& padCode) { qDebug() << "BatchControlVideoWrapper::stop" << padCode; }

QVariantMap BatchControlVideoWrapper::resolveRtcPodGroups(const QStringList& padCodes) const {
  QVariantMap groups;
  for (const char* route : {"bytePods", "velkPods", "vornPods", "p2pPods", "ignoredPods", "missingPods", "pendingPods"})
    groups.insert(QString::fromLatin1(route), QStringList());
  groups.insert(QStringLiteral("unresolvedPods"), padCodes);
  return groups;
}

void BatchControlVideoWrapper::shutdown() { video_.reset(); }
