#pragma once

#include <QObject>

// Closes what a Qt Widgets file dialog leaves open when it closes: the name field's completion
// list stays up after Return accepted a typed name, and as a popup it keeps the pointer, so the
// next click anywhere in the program only closes it. Installed on the application.
class FileDialogPopups : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override;
};
