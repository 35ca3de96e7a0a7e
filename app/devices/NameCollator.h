#pragma once

#include <QCollator>
#include <QLocale>

// Device and group names sort as people read them: digit runs by value,
// letter case ignored, in the system locale's collation.
inline QCollator makeNameCollator() {
  QCollator collator{QLocale::system()};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}
