#pragma once

#include <QObject>

// The operation-script types QML names; they come with the script store.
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
