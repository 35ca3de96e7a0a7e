// Test helper: takes a web storage slot the way the program does.
//   SlotHolder <dataRoot> <cacheRoot> [arguments...]
// ORVO_SLOT_MODE=hold    prints "slot N" (or "error <text>") and keeps the slot until stdin closes.
// ORVO_SLOT_MODE=restart takes a slot, restarts itself with the reservation and ends with 931.
// Started with a restart argument, it takes the reserved slot and writes the outcome
// to the file named by ORVO_SLOT_RESULT.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "ProgramRestart.h"
#include "WebEngineProfileStorage.h"

namespace {

QString outcome(bool ok, const WebEngineProfileStorage& storage) {
  return ok ? QStringLiteral("slot %1").arg(storage.slot()) : QStringLiteral("error ") + storage.lastError();
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 3) return 2;
  WebEngineProfileStorage storage;
  const bool ok = storage.acquire(args, args.at(1), args.at(2));

  if (WebEngineProfileStorage::isRestart(args)) {
    QFile result(qEnvironmentVariable("ORVO_SLOT_RESULT"));
    if (!result.open(QIODevice::WriteOnly)) return 3;
    result.write(outcome(ok, storage).toUtf8());
    return ok ? 0 : 1;
  }
  std::printf("%s\n", qPrintable(outcome(ok, storage)));
  std::fflush(stdout);
  if (!ok) return 1;
  if (qEnvironmentVariable("ORVO_SLOT_MODE") == QLatin1String("restart")) {
    ProgramRestart::run(&storage, false, QCoreApplication::applicationFilePath(), args.mid(1));
    return ProgramRestart::kExitCode;
  }
  QTextStream(stdin).readAll();
  return 0;
}
