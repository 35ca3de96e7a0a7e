/*
 * Ties a session to a probe manager that it holds only weakly: registering announces the session
 * with its zone and address, and quality reports coming back are passed to the report manager.
 * SetProbeConfig must run before RegisterWithProbe, which does nothing while probing is disabled.
 */
#include <string>

#include "core/probe/global_probe_manager.h"
#include "core/session/session_core.h"

namespace velksdk {

namespace {

// The accelerator host as the probe fetches its node list from it.
std::string WithoutScheme(const std::string& address) {
  // Matches at the start of the text and is case-sensitive; a port or path after the host stays in
  // the result.
  for (const char* scheme : {"https://", "http://"}) {
    const std::string prefix = scheme;
    if (address.compare(0, prefix.size(), prefix) == 0) return address.substr(prefix.size());
  }
  return address;
}

}  // namespace

void SessionCore::SetProbeConfig(bool enable, const std::string& domain,
                                 std::weak_ptr<probe::GlobalProbeManager> manager) {
  probe_enabled_ = enable;
  probe_domain_ = domain;
  probe_manager_ = std::move(manager);
}

std::string SessionCore::GetCurrentZone() const {
  std::lock_guard<std::mutex> lock(probe_mutex_);
  // Returns a copy made under the lock, so the caller holds no reference to a string that
  // RegisterWithProbe may replace.
  return probe_zone_;
}

void SessionCore::ReportProbeQuality(const ProbeQualityReport& report) {
  // On the probe's timer thread: the report manager may be released meanwhile.
  if (auto manager = ReportManager()) {
    manager->ReportProbeQuality(report.trigger, report.main_zone, report.zone, report.rank, report.is_main,
                                report.node_count, report.quality_score, report.rtt, report.jitter, report.loss,
                                report.connect_time_ms);
  }
}

void SessionCore::RegisterWithProbe() {
  if (!probe_enabled_) return;
  auto manager = probe_manager_.lock();
  if (!manager) return;
  const std::string zone = server_session_ ? server_session_->zone : std::string();
  {
    // Released before registering: the manager asks for the zone inside the call.
    std::lock_guard<std::mutex> lock(probe_mutex_);
    probe_zone_ = zone;
  }
  std::string address;
  if (access_params_) {
    address = WithoutScheme(access_params_->edge_proxy_address.empty() ? access_params_->address
                                                                       : access_params_->edge_proxy_address);
  }
  // The manager is handed a weak pointer, so the registration by itself does not keep the session
  // alive.
  manager->RegisterPassiveSession(std::weak_ptr<probe::IProbeSessionDelegate>(weak_self_));
  manager->OnPassiveSessionConnected(session_id_, zone, address);
}

void SessionCore::UnregisterFromProbe() {
  if (!probe_enabled_) return;
  // Uses the flag and manager as they are now, so both must be unchanged since RegisterWithProbe
  // for the same registration to be withdrawn.
  if (auto manager = probe_manager_.lock()) manager->UnregisterPassiveSession(session_id_);
}

}  // namespace velksdk
