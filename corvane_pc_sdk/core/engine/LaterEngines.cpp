/*
 * Passes the engine's start and teardown steps on to the singletons that do the work, with a debug
 * line for each. It enforces no order itself; that rests with CorvaneEngine.
 */
#include "core/engine/LaterEngines.h"

#include "bytertc/VideoEngineManager.h"
#include "client/vorn/SinkReaper.h"
#include "core/engine/Log.h"
#include "corvane/GroupControl.h"
#include "velk_bridge/VelksdkManager.h"

namespace corvane {
namespace later_engines {

void startByteRtcEngines(const std::string& appId) {
  // Logged before the call, unlike the teardown steps, so a start that hangs still shows in a
  // debug log.
  debug("[CorvaneEngine] step: ByteRTC engines for {}", appId);
  VideoEngineManager::getInstance().initRtcEngine(appId);
}

void destroyByteRtcEngines() {
  VideoEngineManager::getInstance().destoryRtcEngineAll();
  debug("[CorvaneEngine] step: ByteRTC engines destroyed");
}

void destroyGroupControl() {
  GroupControl::instance()->destory();
  debug("[CorvaneEngine] step: group control destroyed");
}

void stopVornSinkReaper() {
  SinkReaper::instance().stop();
  debug("[CorvaneEngine] step: Vorn sink reaper drained and stopped");
}

void uninitializeVelkBridge() {
  VelksdkManager::getInstance().uninitialize();
  debug("[CorvaneEngine] step: cloud-rendering bridge uninitialised");
}

}  // namespace later_engines
}  // namespace corvane
