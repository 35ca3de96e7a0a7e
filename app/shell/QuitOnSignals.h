#pragma once

#include <QObject>
#include <QSet>

class QSocketNotifier;

// Ctrl+C (SIGINT), SIGTERM and SIGHUP end the event loop, so the program ends as at any other
// exit (tokens of a sign-in that is not remembered forgotten, the web storage released).
// A signal the program was started with ignored (`nohup`, a script's background job) stays
// ignored. The handler only writes a byte; the notifier acts on the user-interface thread.
class QuitOnSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitOnSignals(QObject* parent = nullptr);
  ~QuitOnSignals() override;

 private:
  void onSignal();

  int fds_[2] = {-1, -1};
  QSet<int> caught_;
  QSocketNotifier* notifier_ = nullptr;
};
