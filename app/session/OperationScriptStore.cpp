/*
 * Keeps operation scripts as JSON files whose names encode the script names, and checks scripts
 * and run settings before they reach the disk. Changes to a script check the names first, then
 * take the lock, then touch the file, and emit changed only on success. New content goes through
 * write, which replaces a file whole or not at all. entries works the other way, from the files
 * found back to the names. Failures come back as false or an empty object, without a reason.
 */
#include "OperationScriptStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace {

// Counted in bytes because hex doubles them: 100 bytes give 200 digits, 207 characters with prefix
// and ending, which leaves room for ".lock" under the usual 255 limit.
constexpr int kMaxNameBytes = 100;
constexpr qint64 kMaxDurationMs = 2147483647;
const char* const kDateFormat = "yyyy-MM-ddTHH:mm:ss.zzzZ";

// The Z in the format is plain text, so the time has to be turned to UTC first or the text would
// claim a wrong zone.
QString isoUtc(const QDateTime& time) { return time.toUTC().toString(QString::fromLatin1(kDateFormat)); }

QDateTime parseIso(const QString& text) {
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  return time.isValid() ? time : QDateTime();
}

// A JSON value as a whole number, or fallback when it is no number or not whole.
qint64 wholeOr(const QJsonValue& value, qint64 fallback) {
  if (!value.isDouble()) return fallback;
  const double d = value.toDouble();
  // Below 9.0e15 a double still holds whole numbers exactly. NaN fails the floor comparison and
  // infinity the size test, so both give the fallback.
  if (std::floor(d) != d || std::abs(d) > 9.0e15) return fallback;
  return static_cast<qint64>(d);
}

bool isIntegerInRange(const QJsonValue& value, double min, double max) {
  if (!value.isDouble()) return false;
  const double d = value.toDouble();
  return d >= min && d <= max && std::floor(d) == d;
}

}  // namespace

// The folder is not created here; save makes it when first needed.
OperationScriptStore::OperationScriptStore(const QString& folder, QObject* parent)
    : QObject(parent),
      folder_(folder.isEmpty()
                  ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/scripts")
                  : folder) {}

// Refusing outer blanks keeps "a" and "a " from being two scripts that look alike. The limit is on
// UTF-8 size: 33 three-byte characters fit, 34 do not.
bool OperationScriptStore::isValidScriptName(const QString& name) {
  return !name.isEmpty() && name == name.trimmed() && name.toUtf8().size() <= kMaxNameBytes;
}

// "ab" becomes "s-6162.json". Hex keeps slashes and dots out of the path and tells "A" (41) from
// "a" (61) even where the file system ignores case.
QString OperationScriptStore::fileName(const QString& name) {
  return QStringLiteral("s-") + QString::fromLatin1(name.toUtf8().toHex()) + QStringLiteral(".json");
}

QString OperationScriptStore::filePath(const QString& name) const {
  return folder_ + QLatin1Char('/') + fileName(name);
}

// Accepts events in time order within the duration, with touches that start with a down and finish
// with an up. Fallbacks for missing fields are chosen to fail the range tests, so no separate
// presence checks are needed.
bool OperationScriptStore::isValidScript(const QJsonObject& script) {
  if (wholeOr(script.value(QStringLiteral("version")), 0) != 1) return false;
  const QJsonValue eventsValue = script.value(QStringLiteral("events"));
  if (!eventsValue.isArray() || eventsValue.toArray().isEmpty()) return false;
  const qint64 duration = wholeOr(script.value(QStringLiteral("durationMs")), -1);
  if (duration < 0 || duration > kMaxDurationMs) return false;
  qint64 previous = 0;
  bool touchDown = false;
  for (const QJsonValue& value : eventsValue.toArray()) {
    const QJsonObject event = value.toObject();
    const qint64 ms = wholeOr(event.value(QStringLiteral("ms")), -1);
    // Equal times are allowed: 0, 40, 40, 90 passes with a duration of 90, while 0, 40, 30 fails.
    // A missing time is -1 and fails even on the first event.
    if (ms < previous || ms > duration) return false;
    previous = ms;
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("key")) {
      const qint64 code = wholeOr(event.value(QStringLiteral("code")), -1);
      if (code != 3 && code != 4 && code != 187) return false;
      // Keys and scrolls leave touchDown alone, so they may fall between a down and its up.
      continue;
    }
    if (type != QLatin1String("touch") && type != QLatin1String("scroll")) return false;
    const qint64 width = wholeOr(event.value(QStringLiteral("width")), 0);
    const qint64 height = wholeOr(event.value(QStringLiteral("height")), 0);
    const qint64 x = wholeOr(event.value(QStringLiteral("x")), -1);
    const qint64 y = wholeOr(event.value(QStringLiteral("y")), -1);
    // The far edge counts as inside: with width 100, x may be 0 to 100.
    if (width < 1 || height < 1 || x < 0 || y < 0 || x > width || y > height) return false;
    if (type == QLatin1String("scroll")) {
      const qint64 direction = wholeOr(event.value(QStringLiteral("direction")), 0);
      if (direction != 1 && direction != -1) return false;
      continue;
    }
    const qint64 action = wholeOr(event.value(QStringLiteral("action")), -1);
    // Action 0 opens a touch, 2 continues it and 1 closes it. The order 0, 2, 2, 1 passes; a
    // second 0 before the 1, or a 1 or 2 with no touch open, is refused.
    if (action == 0) {
      if (touchDown) return false;
      touchDown = true;
    } else if (action == 1 || action == 2) {
      if (!touchDown) return false;
      touchDown = action == 2;
    } else {
      return false;
    }
  }
  // A script that ends inside a touch would leave the finger down after replay.
  return !touchDown;
}

// Every field is required whatever the mode, so "count" settings still need a valid
// durationSeconds.
bool OperationScriptStore::isValidRunSettings(const QJsonObject& settings) {
  const QString mode = settings.value(QStringLiteral("mode")).toString();
  if (mode != QLatin1String("count") && mode != QLatin1String("manual") && mode != QLatin1String("duration")) {
    return false;
  }
  if (!isIntegerInRange(settings.value(QStringLiteral("repeats")), 1, 9999)) return false;
  if (!isIntegerInRange(settings.value(QStringLiteral("durationSeconds")), 1, 86400)) return false;
  if (!isIntegerInRange(settings.value(QStringLiteral("intervalSeconds")), 0, 86400)) return false;
  if (!settings.value(QStringLiteral("jitter")).isBool()) return false;
  const double speed = settings.value(QStringLiteral("speed")).toDouble(0);
  static const double kSpeeds[] = {0.25, 0.5, 1, 1.5, 2, 3, 5};
  // Exact comparison works since these speeds are all exact in binary. A missing speed reads as 0
  // and is not in the list.
  return std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) != std::end(kSpeeds);
}

// These values have to keep passing isValidRunSettings, or saveSettings would refuse them
// unchanged.
QJsonObject OperationScriptStore::defaultRunSettings() {
  return QJsonObject{{QStringLiteral("mode"), QStringLiteral("count")},
                     {QStringLiteral("repeats"), 1},
                     {QStringLiteral("durationSeconds"), 60},
                     {QStringLiteral("intervalSeconds"), 0},
                     {QStringLiteral("speed"), 1},
                     {QStringLiteral("jitter"), false}};
}

// A bad name, an unreadable file and broken JSON all give an empty object. The content is not
// checked, so callers that need a playable script run isValidScript themselves.
QJsonObject OperationScriptStore::load(const QString& name) const {
  if (!isValidScriptName(name)) return {};
  QFile file(filePath(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  return document.isObject() ? document.object() : QJsonObject();
}

QVariantList OperationScriptStore::entries() const {
  const QDir dir(folder_);
  // Lock files end in ".json.lock" and do not match the filter.
  const QFileInfoList files = dir.entryInfoList({QStringLiteral("s-*.json")}, QDir::Files | QDir::Hidden, QDir::Time);
  struct Entry {
    QString name;
    QDateTime recordedAt;
  };
  QList<Entry> list;
  for (const QFileInfo& info : files) {
    const QString file = info.fileName();
    // Drops the 2 characters of "s-" and the 5 of ".json": "s-6162.json" has 11, so 4 remain,
    // "6162".
    const QByteArray hex = file.mid(2, file.size() - 7).toLatin1();
    const QString name = QString::fromUtf8(QByteArray::fromHex(hex));
    // fromHex skips characters that are not hex, so encoding the name again and comparing weeds
    // out files that this class would not find under that name.
    if (!isValidScriptName(name) || fileName(name) != file) continue;
    QDateTime recordedAt = parseIso(load(name).value(QStringLiteral("recordedAt")).toString());
    if (!recordedAt.isValid()) recordedAt = info.lastModified();
    list.append({name, recordedAt});
  }
  // Stable, so scripts with the same recordedAt keep the order by modification time from the
  // listing.
  std::stable_sort(list.begin(), list.end(),
                   [](const Entry& a, const Entry& b) { return a.recordedAt > b.recordedAt; });
  QVariantList result;
  for (const Entry& entry : list) {
    result.append(QVariantMap{{QStringLiteral("name"), entry.name}, {QStringLiteral("recordedAt"), entry.recordedAt}});
  }
  return result;
}

bool OperationScriptStore::write(const QString& path, const QJsonObject& document) const {
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // the old script whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Compact);
  if (file.write(text) != text.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool OperationScriptStore::save(const QString& name, const QJsonObject& script) {
  if (!isValidScriptName(name) || !isValidScript(script)) return false;
  if (!QDir().mkpath(folder_)) return false;
  const QString path = filePath(name);
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(0)) return false;
  // Checked under the lock; before it, two instances could both find the name free.
  if (QFileInfo::exists(path)) return false;
  QJsonObject document = script;
  // Replaces any recordedAt the caller's script carried.
  document.insert(QStringLiteral("recordedAt"), isoUtc(QDateTime::currentDateTimeUtc()));
  if (!write(path, document)) return false;
  emit changed();
  return true;
}

bool OperationScriptStore::saveSettings(const QString& name, const QJsonObject& settings) {
  if (!isValidScriptName(name) || !isValidRunSettings(settings)) return false;
  const QString path = filePath(name);
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(0)) return false;
  // Read under the lock, so that no other instance's change falls between this read and the write
  // below.
  QJsonObject document = load(name);
  if (!isValidScript(document)) return false;
  // Writing changes the file's modification time, which entries uses when recordedAt is missing.
  // Storing the old time first keeps the script's place in the list.
  if (!document.contains(QStringLiteral("recordedAt"))) {
    document.insert(QStringLiteral("recordedAt"), isoUtc(QFileInfo(path).lastModified()));
  }
  document.insert(QStringLiteral("runSettings"), settings);
  if (!write(path, document)) return false;
  emit changed();
  return true;
}

bool OperationScriptStore::renameScript(const QString& name, const QString& newName) {
  if (!isValidScriptName(name) || !isValidScriptName(newName)) return false;
  const QString from = filePath(name);
  const QString to = filePath(newName);
  // Has to return before the locks: both would be the same file, and the second could not be taken
  // while the first is held.
  if (from == to) return QFileInfo::exists(from);
  QLockFile fromLock(from + QStringLiteral(".lock"));
  if (!fromLock.tryLock(0)) return false;
  // Neither lock waits, so two renames in opposite directions cannot block each other; one just
  // gets false.
  QLockFile toLock(to + QStringLiteral(".lock"));
  if (!toLock.tryLock(0)) return false;
  // QFile::rename does not overwrite, so a taken new name gives false and both scripts stay.
  if (!QFile::rename(from, to)) return false;
  emit changed();
  return true;
}

bool OperationScriptStore::removeScript(const QString& name) {
  if (!isValidScriptName(name)) return false;
  const QString path = filePath(name);
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(0)) return false;
  if (!QFile::remove(path)) return false;
  emit changed();
  return true;
}
