#pragma once

#include <QtGlobal>

// Sizes the slices of a list going in to a budget of the interface thread by what the
// slices before cost per row. Rows differ in cost (a slice that reaches the views' sight
// builds delegates, one past it does not) and a busy machine stretches some slices: the
// estimate rises with a dear slice at once and falls back only over several cheap ones,
// so that one cheap slice never makes the next one several times the budget.
class SliceSizer {
 public:
  SliceSizer(int firstRows, double budgetMs) : rows_(qMax(1, firstRows)), budgetMs_(budgetMs) {}

  // Rows the next slice aims at.
  int rows() const { return rows_; }
  // A slice put in `rows` rows in `ns` nanoseconds.
  void measured(qsizetype rows, qint64 ns);

  static constexpr int kMinRows = 50;
  static constexpr int kMaxRows = 5000;

 private:
  int rows_;
  double budgetMs_;
  double nsPerRow_ = 0;
};
