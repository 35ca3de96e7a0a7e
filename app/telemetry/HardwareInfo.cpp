#include "HardwareInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "key : value" of the first line whose key matches, from a /proc text.
QString procField(const QString& text, const QString& key) {
  const QRegularExpression pattern(QStringLiteral("^%1\\s*:\\s*(.+)$").arg(QRegularExpression::escape(key)),
                                   QRegularExpression::MultilineOption);
  return pattern.match(text).captured(1).trimmed();
}

QString readCpu() {
  const QString info = readText(QStringLiteral("/proc/cpuinfo"));
  for (const char* key : {"model name", "Hardware", "Processor", "cpu model"}) {
    const QString value = procField(info, QLatin1String(key));
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("unknown");
}

// The DRM driver's own name for the first card; the kernel offers no marketing name.
QString readGpu() {
  const QDir drm(QStringLiteral("/sys/class/drm"));
  for (const QString& card : drm.entryList({QStringLiteral("card?")}, QDir::Dirs | QDir::System, QDir::Name)) {
    const QString uevent = readText(drm.filePath(card + QStringLiteral("/device/uevent")));
    const QString driver = QRegularExpression(QStringLiteral("^DRIVER=(.+)$"), QRegularExpression::MultilineOption)
                               .match(uevent).captured(1).trimmed();
    if (!driver.isEmpty()) return driver;
  }
  return QStringLiteral("unknown");
}

QString readMemory() {
  const QString kb = procField(readText(QStringLiteral("/proc/meminfo")), QStringLiteral("MemTotal"));
  return QString::number(kb.section(QLatin1Char(' '), 0, 0).toLongLong() * 1024);
}
}  // namespace

QString HardwareInfo::cpu() {
  static const QString value = readCpu();
  return value;
}

QString HardwareInfo::gpu() {
  static const QString value = readGpu();
  return value;
}

QString HardwareInfo::memory() {
  static const QString value = readMemory();
  return value;
}

void HardwareInfo::applyTo(QMap<QString, QString>& params) {
  params.insert(QStringLiteral("cpu"), cpu());
  params.insert(QStringLiteral("gpu"), gpu());
  params.insert(QStringLiteral("memory"), memory());
}
