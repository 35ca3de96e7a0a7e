#include "NameCollator.h"

#include <QLocale>

namespace {

// Names come and go with renames and refreshes; past this many the cache
// starts over instead of growing without bound.
constexpr qsizetype kMaxCachedKeys = 50000;

QLocale collationLocale() {
  // Qt compares code points for the C locale and ignores numeric mode there,
  // so a process started with LANG=C collates as English instead.
  const QLocale system = QLocale::system();
  return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

}  // namespace

NameCollator::NameCollator() : collator_(collationLocale()) {
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int NameCollator::compare(const QString& left, const QString& right) const {
  // Copies (shared, cheap): looking up the second key may grow the cache.
  const QCollatorSortKey leftKey = keyOf(left);
  return leftKey.compare(keyOf(right));
}

QCollatorSortKey NameCollator::keyOf(const QString& name) const {
  auto found = keys_.constFind(name);
  if (found != keys_.constEnd()) return *found;
  if (keys_.size() >= kMaxCachedKeys) keys_.clear();
  return *keys_.insert(name, collator_.sortKey(name));
}
