// A key-map file (keymap.json) as the key mapper loads it. What one model saves
// must load back into the same rows.
#include <QCoreApplication>
#include <QFile>
#include <QModelIndex>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "session/KeyMapperModel.h"

namespace {

const QString& keyMapPath() {
  static const QTemporaryDir dir;  // removed at exit
  static const QString path = dir.filePath(QStringLiteral("keymap.json"));
  return path;
}

bool sameRows(const KeyMapperModel& a, const KeyMapperModel& b) {
  if (a.rowCount() != b.rowCount()) return false;
  for (int row = 0; row < a.rowCount(); ++row) {
    for (int role = KeyMapperModel::KeyRole; role <= KeyMapperModel::TypeRole; ++role) {
      const QVariant left = a.data(a.index(row), role);
      const QVariant right = b.data(b.index(row), role);
      // JSON has no infinity: such a value cannot come back as itself.
      if (left.typeId() == QMetaType::Double && !std::isfinite(left.toDouble())) continue;
      if (left != right) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString& path = keyMapPath();
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  KeyMapperModel loaded(path);
  for (int row = 0; row < loaded.rowCount(); ++row) loaded.get(row);
  loaded.saveConfig();
  KeyMapperModel reloaded(path);
  if (!sameRows(loaded, reloaded)) {
    std::fprintf(stderr, "a key map saved from %d rows loaded back as %d different rows\n", loaded.rowCount(),
                 reloaded.rowCount());
    std::abort();
  }
  return 0;
}
