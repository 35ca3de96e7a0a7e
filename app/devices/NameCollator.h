#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QString>

// Device and group names sort as people read them: digit runs by value,
// letter case ignored, in the system locale's collation. Sorting thousands of
// rows compares each name many times, so sort keys are cached per name.
class NameCollator {
 public:
  NameCollator();

  int compare(const QString& left, const QString& right) const;

 private:
  QCollatorSortKey keyOf(const QString& name) const;

  QCollator collator_;
  mutable QHash<QString, QCollatorSortKey> keys_;
};
