#pragma once

#include <QObject>
#include <QString>

// Turns the interface thread's event loop the way the program's main loop does, waiting in
// the dispatcher for the next event or timer. QTest's waits (and so a QML TestCase's wait and
// tryCompare) sleep 10 ms between batches of events: a loop-gap probe reads each sleep as a
// stall and every frame that falls in one comes late.
class EventLoopRunner : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Returns after `ms`.
  Q_INVOKABLE void run(int ms);
  // Returns once `object` emits the signal named `signalName` (any arguments), or after
  // `timeoutMs`; true when the signal came.
  Q_INVOKABLE bool runUntil(QObject* object, const QString& signalName, int timeoutMs);
};
