#pragma once

#include <QObject>

// Enumerations the QML documents name as FluWindowType.X and FluContentDialogType.X.
class FluWindowType : public QObject {
  Q_OBJECT
 public:
  enum LaunchMode { Standard = 0, SingleTask = 1, SingleInstance = 2 };
  Q_ENUM(LaunchMode)
};

class FluContentDialogType : public QObject {
  Q_OBJECT
 public:
  enum ButtonFlag { NeutralButton = 0x1, NegativeButton = 0x2, PositiveButton = 0x4 };
  Q_ENUM(ButtonFlag)
};
