#pragma once

#include <QObject>
#include <QString>

// Start with the user's session: only the Windows build registers anything.
class AutoStartHelper : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE bool isAutoStartEnabled() const { return false; }
  Q_INVOKABLE bool setAutoStartEnabled(bool enabled) {
    Q_UNUSED(enabled);
    return false;
  }
  Q_INVOKABLE QString getProductName() const { return QString(); }
  Q_INVOKABLE QString getApplicationPath() const { return QString(); }
  Q_INVOKABLE QString getHKLMAutorunFlag() const { return QString(); }
  Q_INVOKABLE void debugRegistryInfo() const {}
};
