/*
 * Prepares the storage for a successor, then starts the program detached in the same working
 * directory; if either step fails, the preparation is cancelled.
 */
#include "ProgramRestart.h"

#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QThread>

#include "WebEngineProfileStorage.h"

bool ProgramRestart::run(WebEngineProfileStorage* storage, bool e2eMode, const QString& program,
                         QStringList arguments) {
  // In e2e mode the storage is not asked; otherwise a null storage means no start.
  const bool reserved = e2eMode || (storage && storage->prepareRestart(&arguments));
  const bool started = reserved && QProcess::startDetached(program, arguments, QDir::currentPath());
  if (!started) {
    if (storage) storage->cancelRestart();
    qCritical() << "Application restart failed" << (storage ? storage->lastError() : QString());
  }
  QThread::msleep(500);
  return started;
}
