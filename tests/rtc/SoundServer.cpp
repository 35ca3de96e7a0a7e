#include "SoundServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace rtc::test {

namespace fs = std::filesystem;

SoundServer::SoundServer() {
  const fs::path dir = fs::temp_directory_path() / ("crv-pulse-" + std::to_string(::getpid()));
  dir_ = dir.string();
  fs::create_directories(dir);
  setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + (dir / "native").string()).c_str(), 1);
  // Off the session bus: a server there claims the bus name, and another test process would lose it.
  const std::string start =
      "env -u DBUS_SESSION_BUS_ADDRESS pulseaudio --daemonize=yes --log-target=stderr --exit-idle-time=-1 -n --disable-shm=yes "
      "--load='module-null-source source_name=crvnull' --load='module-null-sink sink_name=crvplayout' "
      "--load='module-native-protocol-unix auth-anonymous=1 socket=" +
      (dir / "native").string() + "' >'" + (dir / "pulse.log").string() + "' 2>&1";
  // A daemon start can fail while other test processes start theirs at the same
  // moment; a second try of the same command then succeeds.
  for (int attempt = 0; attempt < 3 && !ok_; ++attempt) ok_ = std::system(start.c_str()) == 0;
  // The daemon makes its socket after it forked away: wait for it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ok_ && !fs::exists(dir / "native") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ok_ = ok_ && fs::exists(dir / "native");
  if (!ok_) {
    std::ifstream in(dir / "pulse.log");
    std::stringstream text;
    text << in.rdbuf();
    log_ = text.str();
  }
}

SoundServer::~SoundServer() {
  if (ok_) std::system("pulseaudio -k 2>/dev/null");
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

}  // namespace rtc::test
