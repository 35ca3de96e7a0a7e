#pragma once

#include <QObject>
#include <QString>

class QMimeData;

// Tells the user interface when the system clipboard's text changes; a burst of
// changes within one event-loop turn gives one notice. Text a password manager marks as
// secret reads as empty.
class ClipboardHelper : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  explicit ClipboardHelper(QObject* parent = nullptr);

  QString text() const;
  static bool isSecret(const QMimeData* data);

 signals:
  void textChanged();

 private:
  void onClipboardChanged();

  bool pending_ = false;
};
