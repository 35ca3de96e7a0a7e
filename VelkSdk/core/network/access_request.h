#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/connection/session_component_base.h"
#include "core/network/access_params.h"
#include "core/network/access_report_sink.h"
#include "core/network/i_access_transport.h"
#include "rtc/TaskThread.h"

namespace velksdk {

// One access attempt of a session: builds the request, hands it to a transport
// and delivers the first answer once, on the session's worker thread. Must be
// owned by a shared pointer.
class AccessRequest : public SessionComponentBase,
                      public std::enable_shared_from_this<AccessRequest> {
 public:
  using Callback = std::function<void(const AccessResponse&)>;
  using LogCallback = std::function<void(const std::string&)>;

  // The worker thread must outlive the request.
  AccessRequest(const std::string& sessionId, rtc::TaskThread* workerThread);
  ~AccessRequest() override;

  void SetAccessParams(const AccessParams& params);
  void SetTransport(std::shared_ptr<IAccessTransport> transport);
  std::shared_ptr<IAccessTransport> GetTransport() const;
  void SetLogCallback(LogCallback callback);
  // Gives the request id as a common field and one event per answer.
  void SetReportManager(std::shared_ptr<AccessReportSink> reportManager);
  // Empty: every Execute sends a fresh id.
  void SetRequestId(const std::string& requestId);

  void Execute(const std::string& clientSession, Callback callback);
  void Cancel();
  void ReportLog(const std::string& line) const;

  // The body as compact text with the stored or a fresh request id.
  std::string BuildRequestData(const AccessParams& params, const std::string& clientSession) const;

 private:
  void EnsureTransport();
  std::string CurrentRequestId() const;
  void HandleTransportResponse(const TransportResponse& response, const Callback& callback);
  void ReadReply(const Json::Value& data, AccessResponse* result) const;
  void Fail(const Callback& callback, const std::string& error) const;
  void ReportEvent(const std::string& resultCode, const std::string& resultMsg, int64_t durationMs) const;

  std::optional<AccessParams> params_;
  std::shared_ptr<IAccessTransport> transport_;
  LogCallback log_callback_;
  std::shared_ptr<AccessReportSink> report_manager_;
  std::string request_id_;
  rtc::TaskThread* worker_thread_;
};

}  // namespace velksdk
