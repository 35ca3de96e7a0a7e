// The body of a cloud-rendering access reply: the HTTP transport's reading of
// the envelope, the access request's reading of its data for each access type,
// and the server session the reply carries (base64 or plain JSON).
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/network/access_request.h"
#include "core/network/http_access_transport.h"
#include "core/network/i_access_transport.h"
#include "rtc/TaskThread.h"
#include "utils/server_session.h"

namespace {

// Answers every request at once with the one response it was given.
class CannedTransport : public velksdk::IAccessTransport {
 public:
  explicit CannedTransport(velksdk::TransportResponse response) : response_(std::move(response)) {}
  bool IsAvailable() const override { return true; }
  std::string GetTransportType() const override { return "canned"; }
  void SendRequest(const std::string&, const std::string&, const Json::Value&,
                   const std::map<std::string, std::string>&, Callback callback) override {
    callback(response_);
  }
  void Cancel() override {}

 private:
  velksdk::TransportResponse response_;
};

rtc::TaskThread& worker() {
  static rtc::TaskThread* thread = [] {
    auto* made = new rtc::TaskThread("VelkAccessFuzz");  // lives as long as the process
    made->start();
    return made;
  }();
  return *thread;
}

void readAs(int accessType, const velksdk::TransportResponse& response) {
  auto request = std::make_shared<velksdk::AccessRequest>("fuzz", &worker());
  request->SetAccessParams(velksdk::AccessParams(accessType, {"inst-1", "inst-2"}, "token"));
  request->SetTransport(std::make_shared<CannedTransport>(response));
  std::promise<velksdk::AccessResponse> answered;
  request->Execute("client-session", [&](const velksdk::AccessResponse& answer) { answered.set_value(answer); });
  const velksdk::AccessResponse answer = answered.get_future().get();
  if (answer.success) velksdk::ServerSession::Parse(answer.server_session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  velksdk::HttpResp reply;
  reply.status_code = 200;
  reply.body = body;
  const velksdk::TransportResponse response = velksdk::HttpAccessTransport::ToTransportResponse(reply, 5);
  for (int type : {velksdk::SINGLE, velksdk::GROUP, velksdk::MULTI_STREAM}) readAs(type, response);

  velksdk::ServerSession::Parse(body);
  velksdk::ServerSession::ParseFromJson(body);
  return 0;
}
