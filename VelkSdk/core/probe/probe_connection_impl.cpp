/*
 * Forwards the probe connection interface to a shared ProbePeerConnection, and answers with
 * neutral values (empty domain, not connected, 0 ms, a default sample) when it holds none.
 */
#include "core/probe/probe_connection_impl.h"

namespace velksdk::probe {

ProbeConnectionImpl::ProbeConnectionImpl(std::shared_ptr<ProbePeerConnection> connection)
    : connection_(std::move(connection)) {}

ProbeConnectionImpl::~ProbeConnectionImpl() {
  // Closed explicitly because the pointer is shared: another holder could keep the peer connection
  // alive after this object is gone.
  if (connection_) connection_->Close();
  request_client_.reset();
  connection_.reset();
}

std::string ProbeConnectionImpl::GetDomain() const { return connection_ ? connection_->GetDomain() : ""; }

bool ProbeConnectionImpl::IsConnected() const { return connection_ && connection_->IsConnected(); }

int64_t ProbeConnectionImpl::GetConnectTimeMs() const { return connection_ ? connection_->GetConnectTimeMs() : 0; }

ProbeStats ProbeConnectionImpl::GetLatestStats() const {
  return connection_ ? connection_->GetLatestStats() : ProbeStats{};
}

void ProbeConnectionImpl::CollectStats(std::function<void(const ProbeStats&)> callback) {
  // Without a peer connection the callback still gets a default sample, before this returns.
  if (connection_) connection_->CollectStats(std::move(callback));
  else if (callback) callback(ProbeStats{});
}

void ProbeConnectionImpl::Close() {
  if (connection_) connection_->Close();
}

}  // namespace velksdk::probe
