/*
 * Sets up a daily log file behind an asynchronous spdlog logger and gives QML a small JavaScript
 * facade over it. A call from QML passes the facade's level check and formatting, then write, then
 * the queue, and a single worker thread puts it in the file. A timer and any message of level warn
 * or above cause flushes. If the file cannot be set up, the logger still exists without a sink,
 * and write and isEnabled turn everything down. The last error is shared with spdlog's error
 * handler under a mutex.
 */
#include "Logger.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>
#include <QDate>
#include <QDir>
#include <QMutexLocker>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <cstdio>

namespace {

constexpr size_t kQueueSize = 8192;
constexpr int kFlushIntervalMs = 1000;
constexpr int kKeptDaysBeforeToday = 6;
const char* const kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] [pid %P] [thread %t] %v";

// Evaluates to a factory that takes the Logger object and returns the five functions; log and
// debug share level 0. Objects are written as JSON, but an Error goes through String, since JSON
// would usually reduce it to "{}". A cyclic object makes stringify throw and falls back to String
// as well. The level is checked first, so a disabled call formats nothing.
const char* const kBindingScript = R"JS(
(function (logger) {
  function format(value) {
    try {
      if (typeof value === "object" && value !== null && !(value instanceof Error)) {
        try {
          var json = JSON.stringify(value);
          if (json) return json;
        } catch (e) {}
      }
      return String(value);
    } catch (e) {
      return "[unprintable]";
    }
  }
  function at(level) {
    return function () {
      if (!logger.isEnabled(level)) return;
      var parts = [];
      for (var i = 0; i < arguments.length; ++i) parts.push(format(arguments[i]));
      logger.write(level, parts.join(" "));
    };
  }
  return { log: at(0), debug: at(0), info: at(1), warn: at(2), error: at(3) };
})
)JS";

// The numbers are those the binding script passes: 0 debug, 1 info, 2 warn, 3 error. For any other
// number *out stays unset, so callers must test the result first.
bool mapLevel(int level, spdlog::level::level_enum* out) {
  static const spdlog::level::level_enum levels[] = {spdlog::level::debug, spdlog::level::info, spdlog::level::warn,
                                                     spdlog::level::err};
  if (level < 0 || level > 3) return false;
  *out = levels[level];
  return true;
}

}  // namespace

Logger::Logger(const QString& folder, const QString& stem, QObject* parent)
    : QObject(parent), folder_(folder), stem_(stem), errorState_(std::make_shared<ErrorState>()) {
  flushTimer_ = new QTimer(this);
  // Runs before there is a writer, so the files that could not be removed are kept and reported at
  // the end of the constructor.
  const QStringList unremoved = removeExpiredLogs();

  std::vector<spdlog::sink_ptr> sinks;
  try {
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
      throw spdlog::spdlog_ex("Cannot create application log directory");
    }
    spdlog::file_event_handlers handlers;
    // setvbuf has to come before any other use of the stream, and this hook runs right after each
    // opening, including the new file after midnight. Without a buffer, written lines do not wait
    // inside the process.
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
      if (std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
        throw spdlog::spdlog_ex("Cannot disable application log file buffering");
      }
    };
    const std::string base = QDir(folder_).filePath(stem_ + QStringLiteral(".log")).toStdString();
    // Changes file at 00:00, appends to an existing file (false) and sets no limit on the number
    // of files (the last 0), as removeExpiredLogs does the clearing. The sink puts the date
    // between stem and extension, the form that method's pattern expects.
    sinks.push_back(std::make_shared<spdlog::sinks::daily_file_sink_mt>(base, 0, 0, false, 0, handlers));
  } catch (const std::exception& e) {
    setLastError(QString::fromUtf8(e.what()));
    sinks.clear();
  }
  hasSink_ = !sinks.empty();

  // One worker keeps the lines in order. With 8192 messages waiting, a new one overwrites the
  // oldest, so a slow disk costs old lines instead of holding up the caller.
  threadPool_ = std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1);
  writer_ = std::make_shared<spdlog::async_logger>(stem_.toStdString(), sinks.begin(), sinks.end(), threadPool_,
                                                   spdlog::async_overflow_policy::overrun_oldest);
  writer_->set_level(spdlog::level::debug);
  writer_->set_pattern(kPattern, spdlog::pattern_time_type::local);
  writer_->flush_on(spdlog::level::warn);
  // The handler can run on the worker thread, so it reaches the shared state through a weak
  // pointer and never the Logger itself.
  std::weak_ptr<ErrorState> state = errorState_;
  writer_->set_error_handler([state](const std::string& message) {
    if (auto locked = state.lock()) {
      QMutexLocker guard(&locked->mutex);
      locked->lastError = QString::fromStdString(message);
    }
  });

  const QString error = lastError();
  if (!error.isEmpty()) {
    // Without the file the program still runs; say so where someone will see it.
    qWarning("Application file logging unavailable: %s", qUtf8Printable(error));
    writer_->error("Application file logging unavailable: {}", error.toStdString());
  }
  for (const QString& path : unremoved) {
    writer_->warn("Cannot remove expired application log: {}", path.toStdString());
  }

  connect(flushTimer_, &QTimer::timeout, this, &Logger::flush);
  flushTimer_->start(kFlushIntervalMs);
}

Logger::~Logger() {
  flushTimer_->stop();
  // Must come while the pool still exists: the writer holds the pool only weakly, so the reset
  // below drops the last reference and waits for the worker.
  writer_->flush();
  // The pool's worker drains the queue before it ends.
  threadPool_.reset();
  writer_.reset();
}

QStringList Logger::removeExpiredLogs() const {
  QStringList unremoved;
  if (folder_.isEmpty()) return unremoved;
  // Takes the program's own files and those named qml_ or qml-12_ before the date. The stem is
  // escaped so that a dot in it matches only a dot, and the anchors leave longer names alone.
  const QRegularExpression pattern(
      QStringLiteral("^(?:%1|qml(?:-\\d+)?)_(\\d{4}-\\d{2}-\\d{2})\\.log$").arg(QRegularExpression::escape(stem_)));
  // Today and the six days before are kept: on the 10th the limit is the 4th, and the 3rd is the
  // newest date removed.
  const QDate limit = QDate::currentDate().addDays(-kKeptDaysBeforeToday);
  const QDir dir(folder_);
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
  for (const QFileInfo& info : files) {
    const QRegularExpressionMatch match = pattern.match(info.fileName());
    if (!match.hasMatch()) continue;
    const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
    // A name with month 13 fits the digits of the pattern but gives no valid date, so that file
    // stays.
    if (!date.isValid() || date >= limit) continue;
    if (!QFile::remove(info.absoluteFilePath())) unremoved.append(info.absoluteFilePath());
  }
  return unremoved;
}

void Logger::setLastError(const QString& text) {
  QMutexLocker guard(&errorState_->mutex);
  errorState_->lastError = text;
}

QString Logger::lastError() const {
  QMutexLocker guard(&errorState_->mutex);
  return errorState_->lastError;
}

void Logger::bindToQml(QQmlEngine* engine) {
  // Without this, the JavaScript engine could take ownership of a parentless object in newQObject
  // and delete it at garbage collection.
  QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
  QJSValue factory = engine->evaluate(QString::fromUtf8(kBindingScript), QStringLiteral("Logger.js"), 1);
  // Filled before the context property is set, because the function properties are CONSTANT and
  // QML may not read them again.
  facade_ = factory.call({engine->newQObject(this)});
  engine->rootContext()->setContextProperty(QStringLiteral("Logger"), this);
}

void Logger::write(int level, const QString& message) {
  spdlog::level::level_enum mapped;
  if (!mapLevel(level, &mapped) || !hasSink_ || !writer_->should_log(mapped)) return;
  // The text goes in as an argument, not as the format, so braces in a message are not taken for
  // placeholders.
  writer_->log(mapped, "{}", message.toStdString());
}

bool Logger::isEnabled(int level) const {
  spdlog::level::level_enum mapped;
  if (!mapLevel(level, &mapped) || !hasSink_) return false;
  return writer_->should_log(mapped);
}

void Logger::flush() { writer_->flush(); }

QString Logger::level() const {
  switch (writer_->level()) {
    case spdlog::level::debug:
      return QStringLiteral("debug");
    case spdlog::level::info:
      return QStringLiteral("info");
    case spdlog::level::warn:
      return QStringLiteral("warn");
    case spdlog::level::err:
      return QStringLiteral("error");
    default:
      return QStringLiteral("off");
  }
}

void Logger::setLevel(const QString& level) {
  static const QHash<QString, spdlog::level::level_enum> levels = {{QStringLiteral("debug"), spdlog::level::debug},
                                                                   {QStringLiteral("info"), spdlog::level::info},
                                                                   {QStringLiteral("warn"), spdlog::level::warn},
                                                                   {QStringLiteral("error"), spdlog::level::err},
                                                                   {QStringLiteral("off"), spdlog::level::off}};
  // " WARN " selects warn. An unknown name or the level already in force changes nothing and emits
  // no signal.
  auto it = levels.constFind(level.trimmed().toLower());
  if (it == levels.constEnd() || writer_->level() == it.value()) return;
  writer_->set_level(it.value());
  emit levelChanged();
}
