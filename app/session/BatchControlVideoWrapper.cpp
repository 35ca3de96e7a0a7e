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

void BatchControlVideoWrapper::shutdown() { video_.reset(); }
