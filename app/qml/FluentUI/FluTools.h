#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

class QQmlEngine;
class QJSEngine;

// Small helpers the QML documents call as FluTools.
class FluTools : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  static QObject* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE QString md5(const QString& text) const;
  Q_INVOKABLE void clipText(const QString& text) const;
  Q_INVOKABLE QString toLocalPath(const QVariant& url) const;
  Q_INVOKABLE bool isMacos() const;
  Q_INVOKABLE bool isLinux() const;
  Q_INVOKABLE bool isWin() const;
  // Available area of the screen the given window (or screen) is on; the
  // primary screen's when neither is given.
  Q_INVOKABLE QRect desktopAvailableGeometry(QObject* windowOrScreen = nullptr) const;
  Q_INVOKABLE qint64 currentTimestamp() const;
  // The pointer's position on the desktop.
  Q_INVOKABLE QPoint cursorPos() const;
  // Portable text of a key press ("Ctrl+Shift+O"); empty for a modifier alone.
  Q_INVOKABLE QString keySequenceText(int key, int modifiers) const;
  Q_INVOKABLE void setQuitOnLastWindowClosed(bool quit) const;
};
