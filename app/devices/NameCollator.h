#pragma once

#include <QCollator>
#include <QLocale>

// Device and group names sort as people read them: digit runs by value,
// letter case ignored, in the system locale's collation. Qt's collator does
// plain code-point comparison for the C locale and ignores numeric mode there,
// so a process started with LANG=C collates as English instead.
inline QCollator makeNameCollator() {
  QLocale locale = QLocale::system();
  if (locale.language() == QLocale::C)
    locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator{locale};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}
