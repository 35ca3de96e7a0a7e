/*
 * Both methods insert through add, so empty codes stay out and duplicates collapse into one.
 */
#include "PadCodeSet.h"

void PadCodeSet::add(const QString& code) {
  if (!code.isEmpty()) codes_.insert(code);
}

void PadCodeSet::addAll(const QStringList& codes) {
  for (const QString& code : codes) add(code);
}
