#pragma once

#include <string>

namespace corvane {

// Steps of the engine's start and teardown whose objects come with the back-ends:
// the ByteRTC engine registry, the group control and the cloud-rendering bridge.
// Each is one call that its back-end fills; until then it only logs (debug) the
// step, so the order of start and teardown can be followed in the log. The
// ByteRTC steps fill and tear down the engine registry.
namespace later_engines {

void startByteRtcEngines(const std::string& appId);
void destroyByteRtcEngines();
void destroyGroupControl();
void uninitializeVelkBridge();
// Retired Vorn video sinks are released before the WebRTC engine goes.
void stopVornSinkReaper();

}  // namespace later_engines
}  // namespace corvane
