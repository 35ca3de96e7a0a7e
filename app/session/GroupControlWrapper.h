#pragma once

#include <QObject>

// Event sync of several phones (root-context `groupControl`, QML type `GroupControl`).
class GroupControlWrapper : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool eventSync READ isEventSync NOTIFY eventSyncChanged)

 public:
  using QObject::QObject;

  Q_INVOKABLE bool isEventSync() const { return false; }
  Q_INVOKABLE void stopEventSync() {}

 signals:
  void eventSyncChanged();
};
