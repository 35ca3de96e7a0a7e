#pragma once

#include <QModelIndex>
#include <QVariantMap>

// The multi-valued criteria of the advanced filter panel: values of one key are
// alternatives, keys combine by "and", unknown keys and empty lists impose nothing.
class DeviceAdvancedFilter {
 public:
  static bool matches(const QVariantMap& criteria, const QModelIndex& row, qint64 nowMs);
};
