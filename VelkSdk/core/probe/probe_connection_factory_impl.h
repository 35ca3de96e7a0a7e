#pragma once

#include <functional>
#include <memory>

#include "core/network/http_request_client.h"
#include "core/probe/probe_connection.h"
#include "core/probe/probe_peer_connection.h"
#include "core/probe/probe_peer_connection_factory.h"

namespace velksdk::probe {

// Probe connections that negotiate with each node by one POST "/probe/play".
// Every connection must be closed before the factory goes.
class ProbeConnectionFactoryImpl : public IProbeConnectionFactory {
 public:
  using ClientMaker = std::function<std::shared_ptr<HttpRequestClient>()>;
  static constexpr int kPlayTimeoutMs = 10000;

  ProbeConnectionFactoryImpl();
  // Where each connection's request client comes from (tests give their own transport).
  explicit ProbeConnectionFactoryImpl(ClientMaker makeClient);
  ~ProbeConnectionFactoryImpl() override;

  bool Initialize() override;
  std::shared_ptr<IProbeConnection> Create(const std::string& domain, std::function<void()> onConnected,
                                           std::function<void(const std::string&)> onFailed) override;

  // The "/probe/play" body for an offer: Base64 client session, a new request id, "open".
  static std::string BuildPlayBody(const std::string& offer);
  // The answer SDP of a "/probe/play" reply body, "" (with the error logged) when unusable.
  static std::string ExtractAnswer(const std::string& body);

 private:
  static void HandleReply(const HttpResp& response, const std::shared_ptr<ProbePeerConnection>& pc,
                          const std::string& domain, const std::function<void(const std::string&)>& onFailed);

  ClientMaker make_client_;
  std::unique_ptr<ProbePeerConnectionFactory> factory_;
  bool initialized_ = false;
};

}  // namespace velksdk::probe
