#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <utility>

// Runs fn later on receiver's thread, and only if receiver still exists then.
// Callable from any thread while the receiver is alive; the receiver's owner
// keeps it alive until the SDK holds no pointer to it.
template <typename Fn>
bool postTo(QObject* receiver, Fn&& fn) {
  return QMetaObject::invokeMethod(
      receiver,
      [guard = QPointer<QObject>(receiver), fn = std::forward<Fn>(fn)]() mutable {
        if (guard) fn();
      },
      Qt::QueuedConnection);
}
