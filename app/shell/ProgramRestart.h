#pragma once

#include <QString>
#include <QStringList>

class WebEngineProfileStorage;

// Exit code 931: start the program again and hand it this process's storage slot.
class ProgramRestart {
 public:
  static constexpr int kExitCode = 931;

  // `arguments` without the program path. Returns whether the new process started.
  // Always sleeps 500 ms before returning so the successor finds the slot soon after.
  static bool run(WebEngineProfileStorage* storage, bool e2eMode, const QString& program, QStringList arguments);
};
