#pragma once

#include <QObject>
#include <QString>

// Where a download goes, and whether it resumes an earlier partial file.
class FluDownloadParam : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  QString destPath;
  bool append = false;
};
