#pragma once

#include <QDebug>
#include <QObject>
#include <QQuickItem>

// QML types of the session bridge that the user interface creates with a parent.
class VideoRenderItem : public QQuickItem {
  Q_OBJECT
 public:
  using QQuickItem::QQuickItem;
};

class VideoRenderItemEx : public QQuickItem {
  Q_OBJECT
 public:
  using QQuickItem::QQuickItem;
};

class VideoRenderItemNew : public QQuickItem {
  Q_OBJECT
 public:
  using QQuickItem::QQuickItem;
};

class ScreenshotRenderItem : public QQuickItem {
  Q_OBJECT
 public:
  using QQuickItem::QQuickItem;
};

class SessionObserverWrapper : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};

class OperationScript : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};

class OperationScriptStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};

// The grid's batch video; until the SDK's batch preview is bridged its calls are only logged.
class BatchControlVideoWrapper : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  Q_INVOKABLE void setBatchControlObserver(QObject* observer) {
    qDebug() << "BatchControlVideoWrapper::setBatchControlObserver" << observer;
  }
  Q_INVOKABLE void stopAll() { qDebug() << "BatchControlVideoWrapper::stopAll"; }
};

class BatchControlObserverWrapper : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};
