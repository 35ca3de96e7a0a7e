/*
 * Turns a model's signals into lines of text as they arrive. The constructor connects one lambda
 * per signal, each of which appends through add(), and take() hands over the lines collected since
 * the last call.
 */
#include "ModelSignalRecorder.h"

// The model becomes the parent, so the recorder is deleted with it at the latest.
ModelSignalRecorder::ModelSignalRecorder(QAbstractItemModel *model) : QObject(model) {
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex &parent, int first, int last) { add("inserted " + rows(parent, first, last)); });
  connect(model, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex &parent, int first, int last) { add("removed " + rows(parent, first, last)); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { add("reset"); });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this] { add("layout"); });
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
            QStringList names;
            for (int role : roles)
              names.append(QString::number(role));
            add(QStringLiteral("changed %1 [%2]")
                    .arg(rows(topLeft.parent(), topLeft.row(), bottomRight.row()), names.join(',')));
          });
}

// Swapping empties the record, so the next call returns only newer lines.
QStringList ModelSignalRecorder::take() {
  QStringList lines;
  lines.swap(m_lines);
  return lines;
}

// Rows 0 to 1 under a parent at row 2 give "2/0-1"; ancestors above that parent are not shown.
QString ModelSignalRecorder::rows(const QModelIndex &parent, int first, int last) {
  const QString span = QStringLiteral("%1-%2").arg(first).arg(last);
  return parent.isValid() ? QStringLiteral("%1/%2").arg(parent.row()).arg(span) : span;
}
