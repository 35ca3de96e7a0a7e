/*
 * Gathers the processor, graphics and memory facts from /proc and /sys and turns them into text
 * fit for reports. The readers in the unnamed namespace give back empty text when a source is
 * missing, and build() alone cleans the values and picks the fallbacks. snapshot() runs that path
 * once and keeps the result, which the other accessors and applyTo() then share.
 */
#include "HardwareInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace {
constexpr int kNameLimit = 512;
constexpr int kGpuListLimit = 2048;

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "key : value" of the first line whose key matches, from a /proc text.
QString procField(const QString& text, const QString& key) {
  // Multiline mode lets ^ and $ match at line ends inside the whole text. "MemTotal:  16384 kB"
  // with key "MemTotal" captures "16384 kB"; no match captures empty text.
  const QRegularExpression pattern(QStringLiteral("^%1\\s*:\\s*(.+)$").arg(QRegularExpression::escape(key)),
                                   QRegularExpression::MultilineOption);
  return pattern.match(text).captured(1);
}

QString readCpu() {
  const QString info = readText(QStringLiteral("/proc/cpuinfo"));
  // The key depends on the processor architecture, so the first one with a non-blank value wins.
  for (const char* key : {"model name", "Hardware", "Processor", "cpu model"}) {
    const QString value = procField(info, QLatin1String(key));
    if (!value.trimmed().isEmpty()) return value;
  }
  return QString();
}

// The DRM drivers' own names for the cards; the kernel offers no marketing name.
QStringList readGpus() {
  QStringList names;
  const QDir drm(QStringLiteral("/sys/class/drm"));
  for (const QString& card : drm.entryList({QStringLiteral("card?")}, QDir::Dirs | QDir::System, QDir::Name)) {
    const QString uevent = readText(drm.filePath(card + QStringLiteral("/device/uevent")));
    // A card without a DRIVER line adds an empty string here, which build() drops.
    names << QRegularExpression(QStringLiteral("^DRIVER=(.+)$"), QRegularExpression::MultilineOption)
                 .match(uevent).captured(1);
  }
  return names;
}

QString readMemory() {
  const QString kb = procField(readText(QStringLiteral("/proc/meminfo")), QStringLiteral("MemTotal")).trimmed();
  bool ok = false;
  // The value carries its unit, so "16384 kB" is cut at the space and 16384 * 1024 gives
  // "16777216" bytes.
  const qint64 value = kb.section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
  return ok && value > 0 ? QString::number(value * 1024) : QString();
}
}  // namespace

QString HardwareInfo::clean(QString text, int limit) {
  // NUL becomes a space first, so that simplified() folds it together with the neighbouring white
  // space.
  text.replace(QChar(0), QLatin1Char(' '));
  return text.simplified().left(limit);
}

HardwareInfo::Snapshot HardwareInfo::build(const QString& cpuText, const QStringList& gpuNames,
                                           const QString& memoryBytes) {
  Snapshot snapshot;
  snapshot.memory = memoryBytes.isEmpty() ? QStringLiteral("0") : memoryBytes;
  snapshot.cpu = clean(cpuText, kNameLimit);
  if (snapshot.cpu.isEmpty()) snapshot.cpu = QSysInfo::currentCpuArchitecture() + QStringLiteral(" (model unavailable)");
  QStringList names;
  for (const QString& raw : gpuNames) {
    const QString name = clean(raw, kNameLimit);
    // Two cards with the same driver collapse into one entry, whatever the letter case.
    if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) names << name;
  }
  snapshot.gpu = names.isEmpty() ? QStringLiteral("unknown") : names.join(QStringLiteral("; ")).left(kGpuListLimit);
  return snapshot;
}

const HardwareInfo::Snapshot& HardwareInfo::snapshot() {
  // A function-local static is initialised once, even with concurrent first callers; later
  // hardware changes do not show.
  static const Snapshot value = build(readCpu(), readGpus(), readMemory());
  return value;
}

void HardwareInfo::applyTo(QMap<QString, QString>& params) {
  const Snapshot& facts = snapshot();
  params.insert(QStringLiteral("cpu"), facts.cpu);
  params.insert(QStringLiteral("gpu"), facts.gpu);
  params.insert(QStringLiteral("memory"), facts.memory);
}
