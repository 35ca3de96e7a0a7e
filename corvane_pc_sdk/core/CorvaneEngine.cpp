/*
 * Holds the process-wide engine object and its settings; each setter here replaces one value under
 * settingsMutex_, so threads may call them at once.
 */
#include "corvane/CorvaneEngine.h"

namespace corvane {

CorvaneEngine* CorvaneEngine::instance() {
  // Made on the first call and not deleted here, so no destructor runs for it at process exit.
  static CorvaneEngine* engine = new CorvaneEngine();
  return engine;
}

void CorvaneEngine::setSdkHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  sdkHost_ = host;
}

void CorvaneEngine::setVornClientChannel(const std::string& channel) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  vornClientChannel_ = channel;
}

void CorvaneEngine::setVornAccessNetwork(VornAccessNetwork network) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  vornAccessNetwork_ = network;
}

void CorvaneEngine::setVornClientEnvironment(const VornClientEnvironment& environment) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  vornClientEnvironment_ = environment;
}

}  // namespace corvane
