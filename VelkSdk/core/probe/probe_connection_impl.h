#pragma once

#include <memory>

#include "core/network/http_request_client.h"
#include "core/probe/probe_connection.h"
#include "core/probe/probe_peer_connection.h"

namespace velksdk::probe {

// A probe connection over its peer connection; made by ProbeConnectionFactoryImpl.
class ProbeConnectionImpl : public IProbeConnection {
 public:
  explicit ProbeConnectionImpl(std::shared_ptr<ProbePeerConnection> connection);
  ~ProbeConnectionImpl() override;

  std::string GetDomain() const override;
  bool IsConnected() const override;
  int64_t GetConnectTimeMs() const override;
  ProbeStats GetLatestStats() const override;
  void CollectStats(std::function<void(const ProbeStats&)> callback) override;
  void Close() override;

  // The client of this connection's "/probe/play" request, kept for its lifetime.
  void SetRequestClient(std::shared_ptr<HttpRequestClient> client) { request_client_ = std::move(client); }

 private:
  std::shared_ptr<ProbePeerConnection> connection_;
  std::shared_ptr<HttpRequestClient> request_client_;
};

}  // namespace velksdk::probe
