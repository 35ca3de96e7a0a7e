#include "client/SessionBackends.h"

#include "client/bytertc/BytertcClient.h"
#include "client/p2p/WebrtcClient.h"
#include "client/velk/VelksdkClient.h"
#include "corvane/GroupControl.h"
#include "group_control/GroupControlRoute.h"
#include "client/vorn/VornRtcClient.h"

namespace corvane {

// Each back-end adds its maker here (1 ByteRTC, 2 peer-to-peer, 3 Velk, 4 Vorn).
// A type without one makes the phone client report that it cannot stream it.
SessionFactory sessionBackends() {
  SessionFactory factory;
  factory.set(1, [](const PhoneConfig& config) { return BytertcClient::create(config); });
  factory.set(2, [](const PhoneConfig& config) -> std::shared_ptr<PhoneSession> {
    return WebrtcClient::create(config, std::make_shared<GroupControlRoute>(*GroupControl::instance()));
  });
  factory.set(3, [](const PhoneConfig& config) -> std::shared_ptr<PhoneSession> {
    return std::make_shared<VelksdkClient>(config);
  });
  factory.set(4, [](const PhoneConfig& config) -> std::shared_ptr<PhoneSession> {
    return std::make_shared<VornRtcClient>(config);
  });
  return factory;
}

bool eventSyncMasterOf(const std::string& padCode, int streamType) {
  return GroupControl::instance()->isEventSyncMasterForStreamType(padCode, streamType);
}

}  // namespace corvane
