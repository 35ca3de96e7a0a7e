#include "QuitOnSignals.h"

#include <fcntl.h>
#include <cerrno>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The write end of the pipe: the one value a signal handler may reach, set once per process.
volatile sig_atomic_t writeFd = -1;

extern "C" void onQuitSignal(int signalNumber) {
  const int saved = errno;
  const char byte = char(signalNumber);
  if (writeFd >= 0) (void)!::write(writeFd, &byte, 1);
  errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
    qWarning() << "No signal pipe; Ctrl+C ends the program without its clean-up";
    return;
  }
  writeFd = fds_[0];
  notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::onSignal);
  struct sigaction action = {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : kSignals) {
    // A signal the program was started with ignored stays ignored: `nohup` asks the
    // terminal's hang-up not to end it.
    struct sigaction inherited = {};
    if (::sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    if (::sigaction(signalNumber, &action, nullptr) == 0) caught_.insert(signalNumber);
  }
}

QuitOnSignals::~QuitOnSignals() {
  if (fds_[0] < 0) return;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : std::as_const(caught_)) ::sigaction(signalNumber, &action, nullptr);
  writeFd = -1;
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void QuitOnSignals::onSignal() {
  char byte = 0;
  while (::read(fds_[1], &byte, 1) == 1) {
  }
  qInfo() << "Signal" << int(byte) << "received; the program ends";
  // exit, not quit: a window that hides to the tray must not turn the signal down.
  QCoreApplication::exit(128 + int(byte));
}
