#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// A set of device codes for the interface's scripts. Thousands of codes as names of a
// script object each gave the engine a new object layout, and the collector ran again and
// again while a list went in; the engine's own Set takes time in proportion to its size.
class PadCodeSet : public QObject {
  Q_OBJECT
  Q_PROPERTY(int size READ size)

 public:
  using QObject::QObject;

  Q_INVOKABLE bool has(const QString& code) const { return codes_.contains(code); }
  Q_INVOKABLE void add(const QString& code);
  // Empty codes are left out.
  Q_INVOKABLE void addAll(const QStringList& codes);
  // True when the code was there.
  Q_INVOKABLE bool remove(const QString& code) { return codes_.remove(code); }
  Q_INVOKABLE QStringList values() const { return QStringList(codes_.cbegin(), codes_.cend()); }
  int size() const { return int(codes_.size()); }

 private:
  QSet<QString> codes_;
};
