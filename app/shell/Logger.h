/*
 * Ties together the spdlog writer, its worker pool and the JavaScript facade that QML calls.
 * bindToQml creates the facade, whose functions call back into isEnabled and write. The spdlog
 * types are only declared here, which keeps its headers out of every file that includes this one.
 */
#pragma once

#include <QJSValue>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QQmlEngine;

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

// The program's daily log file, written by an asynchronous spdlog logger and
// reachable from QML as `Logger` with JavaScript-style log functions.
class Logger : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY levelChanged)
  Q_PROPERTY(QString lastError READ lastError)
  Q_PROPERTY(QJSValue log READ logFunction CONSTANT)
  Q_PROPERTY(QJSValue debug READ debugFunction CONSTANT)
  Q_PROPERTY(QJSValue info READ infoFunction CONSTANT)
  Q_PROPERTY(QJSValue warn READ warnFunction CONSTANT)
  Q_PROPERTY(QJSValue error READ errorFunction CONSTANT)

 public:
  // Held apart from the Logger because spdlog's error handler may write it from the worker thread;
  // lastError is touched only with the mutex held.
  struct ErrorState {
    QMutex mutex;
    QString lastError;
  };

  Logger(const QString& folder, const QString& stem, QObject* parent = nullptr);
  ~Logger() override;

  void bindToQml(QQmlEngine* engine);

  // Levels run from 0 (debug) to 3 (error); a message with any other number is dropped.
  Q_INVOKABLE void write(int level, const QString& message);
  Q_INVOKABLE bool isEnabled(int level) const;
  Q_INVOKABLE void flush();

  QString level() const;
  void setLevel(const QString& level);
  QString lastError() const;

  // This and the four below give undefined until bindToQml has run.
  QJSValue logFunction() const { return facade_.property(QStringLiteral("log")); }
  QJSValue debugFunction() const { return facade_.property(QStringLiteral("debug")); }
  QJSValue infoFunction() const { return facade_.property(QStringLiteral("info")); }
  QJSValue warnFunction() const { return facade_.property(QStringLiteral("warn")); }
  QJSValue errorFunction() const { return facade_.property(QStringLiteral("error")); }

 signals:
  void levelChanged();

 private:
  QStringList removeExpiredLogs() const;
  void setLastError(const QString& text);

  QString folder_;
  QString stem_;
  std::shared_ptr<ErrorState> errorState_;
  std::shared_ptr<spdlog::details::thread_pool> threadPool_;
  std::shared_ptr<spdlog::async_logger> writer_;
  // False when the log file could not be set up.
  bool hasSink_ = false;
  QJSValue facade_;
  QTimer* flushTimer_ = nullptr;
};
