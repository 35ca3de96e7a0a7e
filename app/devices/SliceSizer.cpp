#include "SliceSizer.h"

void SliceSizer::measured(qsizetype rows, qint64 ns) {
  if (budgetMs_ <= 0 || rows <= 0) return;
  const double cost = double(qMax<qint64>(ns, 1)) / double(rows);
  // Up at once, down by a quarter of the way a slice.
  nsPerRow_ = cost >= nsPerRow_ ? cost : nsPerRow_ - (nsPerRow_ - cost) / 4;
  rows_ = int(qBound(double(kMinRows), budgetMs_ * 1e6 / nsPerRow_, double(kMaxRows)));
}
