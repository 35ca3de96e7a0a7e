#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl+C (SIGINT), SIGTERM and SIGHUP end the event loop, so the program ends as at any other
// exit (tokens of a sign-in that is not remembered forgotten, the web storage released),
// whatever disposition it was started with (a script's background job starts with SIGINT
// ignored). The handler only writes a byte; the notifier acts on the user-interface thread.
class QuitOnSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitOnSignals(QObject* parent = nullptr);
  ~QuitOnSignals() override;

 private:
  void onSignal();

  int fds_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};
