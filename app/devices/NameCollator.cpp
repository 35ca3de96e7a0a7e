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

NameCollator::NameCollator() : m_collator(collationLocale()) {
  m_collator.setNumericMode(true);
  m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int NameCollator::compare(const QString &left, const QString &right) const {
  // Copies (shared, cheap): looking up the second key may grow the cache.
  const QCollatorSortKey leftKey = keyOf(left);
  return leftKey.compare(keyOf(right));
}

QCollatorSortKey NameCollator::keyOf(const QString &name) const {
  auto found = m_keys.constFind(name);
  if (found != m_keys.constEnd())
    return *found;
  if (m_keys.size() >= kMaxCachedKeys)
    m_keys.clear();
  return *m_keys.insert(name, m_collator.sortKey(name));
}
