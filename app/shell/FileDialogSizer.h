#pragma once

#include <QObject>
#include <QSize>

// Opens Qt Widgets' file dialogs at a size where the list's name, size, type and date
// columns fit, the date column taking the room left: at its size hint and column widths
// the dialog elides the dates. Installed on the application.
class FileDialogSizer : public QObject {
  Q_OBJECT

 public:
  static constexpr QSize kSize{860, 540};

  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override;
};
