#pragma once

#include <QObject>
#include <QString>

// Tells the user interface when the system clipboard's text changes; a burst of
// changes within one event-loop turn gives one notice.
class ClipboardHelper : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  explicit ClipboardHelper(QObject* parent = nullptr);

  QString text() const;

 signals:
  void textChanged();

 private:
  void onClipboardChanged();

  bool pending_ = false;
};
