#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestPeer.h"
#include "core/network/http_request_client.h"
#include "core/network/i_http_transport.h"

namespace velksdk::probe::test {

// A probed node in this process: each offer is answered by a peer of its own
// that streams the test picture, with its candidates in the answer.
class ProbeNode {
 public:
  ProbeNode();
  ~ProbeNode();
  // The answer SDP, or "" (error says why).
  std::string Answer(const std::string& offer, std::string* error);
  size_t Peers();
  void CloseAll();

 private:
  std::unique_ptr<rtc::PeerConnectionFactory> factory_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<rtc::test::TestPeer>> peers_;
};

// Plays the accelerator host and its nodes for the probe's HTTP clients:
// "/probe/list" from listReply, "/probe/play" from playReply when set, else
// answered by the node.
class ProbeHostTransport : public IHttpTransport, public std::enable_shared_from_this<ProbeHostTransport> {
 public:
  struct Call {
    std::string url;
    std::string body;
    std::map<std::string, std::string> headers;
    int timeoutMs = 0;
  };

  HttpResp Execute(const std::string& url, const std::string& body, bool isPost,
                   const std::map<std::string, std::string>& headers, int timeoutMs,
                   HttpRequestHandle* handle) override;

  // Clients over this transport with the default scheduler and clock; owned by a shared pointer.
  std::function<std::shared_ptr<HttpRequestClient>()> Clients();
  std::vector<Call> Calls();
  // While held, "/probe/play" requests wait in Execute until Release.
  void Hold();
  void Release();
  bool WaitCalls(size_t count, int ms = 10000);

  static HttpResp Reply(int status, const std::string& body = "", const std::string& error = "");
  // {"Code": 0, "ServerSession": Base64 of {"sdp": sdp}}.
  static std::string PlayBody(const std::string& sdp);

  std::shared_ptr<ProbeNode> node;
  HttpResp listReply;
  std::function<HttpResp(const std::string& body)> playReply;

 private:
  rtc::test::Waiter waiter_;
  std::vector<Call> calls_;
  bool held_ = false;
};

}  // namespace velksdk::probe::test
