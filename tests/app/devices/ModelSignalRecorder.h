#pragma once

#include <QAbstractItemModel>
#include <QStringList>

// Writes every structural and data signal of a model as one line of text, in
// the order they arrive, so a test can compare the whole sequence at once:
//   "inserted 0-2", "removed 1-1", "reset", "layout", "changed 3-3 [271,301]".
// Rows under a parent are written as "parent/row".
class ModelSignalRecorder : public QObject {
  Q_OBJECT

public:
  explicit ModelSignalRecorder(QAbstractItemModel *model);

  void add(const QString &line) { m_lines.append(line); }
  QStringList take();
  const QStringList &lines() const { return m_lines; }

private:
  static QString rows(const QModelIndex &parent, int first, int last);

  QStringList m_lines;
};
