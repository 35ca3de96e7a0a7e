/*
 * Runs a nested Qt event loop until a timer expires or a signal, looked up by name at run time,
 * arrives. Both are connected to the loop's quit(), and whether the timer is still active
 * afterwards tells which came first. run() is the same path without an object, so only the timer
 * can end it.
 */
#include "EventLoopRunner.h"

#include <QEventLoop>
#include <QMetaMethod>
#include <QTimer>

namespace {

QMetaMethod signalNamed(const QObject* object, const QString& name) {
  const QMetaObject* meta = object->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() == QMetaMethod::Signal && QString::fromLatin1(method.name()) == name) return method;
  }
  return {};
}

}  // namespace

void EventLoopRunner::run(int ms) { runUntil(nullptr, {}, ms); }

bool EventLoopRunner::runUntil(QObject* object, const QString& signalName, int timeoutMs) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (object) {
    const QMetaMethod signal = signalNamed(object, signalName);
    // An unknown signal name returns false at once, without waiting for the timeout.
    if (!signal.isValid()) return false;
    // A slot without arguments takes any signal.
    connect(object, signal, &loop, loop.metaObject()->method(loop.metaObject()->indexOfSlot("quit()")));
  }
  deadline.start(qMax(0, timeoutMs));
  loop.exec();
  // Still running: the signal ended the loop.
  return object && deadline.isActive();
}
