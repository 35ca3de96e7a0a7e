#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// Writes the device-IP rows as a one-sheet Office Open XML workbook, every cell a
// text cell, replacing the target file only when the whole archive was written.
class DeviceIpWorkbook {
 public:
  // The nine row keys, in column order.
  static const QStringList& keys();
  static bool save(const QString& path, const QVariantList& rows, const QStringList& headers);
  // The worksheet document; empty when no data row is usable. Exposed for tests.
  static QByteArray worksheet(const QVariantList& rows, const QStringList& headers);
  // Cell text as stored: control characters dropped, escape look-alikes and carriage returns escaped.
  static QString cellText(const QString& text);
};
