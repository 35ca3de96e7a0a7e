#pragma once

#include <QDebug>
#include <QObject>
#include <QQuickItem>

// QML types of the session bridge that the user interface creates with a parent.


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


