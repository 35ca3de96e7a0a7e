#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/network/websocket_client.h"
#include "core/network/websocket_events.h"
#include "core/network/websocket_heartbeat.h"
#include "core/network/websocket_link.h"

namespace velksdk {

class WebSocketClient::Impl : public std::enable_shared_from_this<WebSocketClient::Impl> {
 public:
  Impl();
  ~Impl();

  void SetConfig(const WebSocketConfig& config);
  WebSocketConfig GetConfig() const;
  void Connect();
  void Connect(const std::string& address);
  void Close();
  int GetStatus() const { return status_.load(); }
  bool IsConnected() const;
  bool IsAuthenticated() const { return status_.load() == Authenticated; }
  void Authenticate(const std::string& token);
  void ConnectAndAuthenticate(const std::string& token);
  std::string SendRequest(const std::string& action, const Json::Value& data,
                          ReplyCallback callback);
  void SendRawMessage(const std::string& text);
  WebSocketEvents& Events() { return events_; }
  size_t PendingRequestCount() const;
  size_t QueuedFrameCount() const;

  // The destruction steps, called by the owning WebSocketClient: closes with
  // "going away", then joins the I/O thread (detaches it when called on it).
  void Shutdown();

 private:
  using LinkPtr = std::shared_ptr<WebSocketLink>;
  using Endpoints = boost::asio::ip::tcp::resolver::results_type;

  void EnsureIoThread();
  void StartLink(const ParsedUrl& url);
  void OnResolve(const LinkPtr& link, const ParsedUrl& url, boost::system::error_code ec,
                 const Endpoints& endpoints);
  void OnConnect(const LinkPtr& link, const ParsedUrl& url, boost::system::error_code ec,
                 const boost::asio::ip::tcp::endpoint& endpoint);
  void OnSslHandshake(const LinkPtr& link, const ParsedUrl& url, boost::system::error_code ec);
  void OnHandshake(const LinkPtr& link, boost::system::error_code ec);
  // Still the attempt in progress? Otherwise the link is closed and dropped.
  bool StillConnecting(const LinkPtr& link);
  void FailStep(const std::string& logText, const std::string& errorText, bool reconnect);

  void DoRead(const LinkPtr& link);
  void OnRead(const LinkPtr& link, boost::system::error_code ec);
  void ProcessMessage(const std::string& text);
  void DoWrite();
  void ConnectionLost(const LinkPtr& link);

  std::string SendRequestInternal(const std::string& action, const Json::Value& data,
                                  ReplyCallback callback);
  void DropPendingAndQueued(const std::string& why);

  void StartHeartbeat();
  bool Beat();
  void TryReconnect();
  void CloseOnIoThread(boost::beast::websocket::close_code code, std::chrono::milliseconds bound,
                       bool release);

  mutable std::mutex config_mutex_;  // guards config_ and last_address_
  WebSocketConfig config_;
  std::string last_address_;

  std::atomic<int> status_{Disconnected};
  std::atomic<bool> stopping_{false};
  std::atomic<int> reconnect_attempts_{0};
  std::atomic<bool> writing_{false};
  std::atomic<bool> pending_auth_{false};

  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::mutex thread_mutex_;  // guards io_thread_ and keep_alive_
  std::thread io_thread_;
  std::shared_ptr<Impl> keep_alive_;
  bool shut_down_ = false;  // held by a detached I/O thread until its loop ends

  // I/O thread only.
  boost::asio::ip::tcp::resolver resolver_;
  WebSocketHeartbeat heartbeat_;
  boost::asio::steady_timer reconnect_timer_;
  boost::asio::steady_timer close_guard_;
  LinkPtr link_;
  // Loading the trust store is costly: one context while the CA file stays the same.
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::string tls_ca_file_;

  mutable std::mutex queue_mutex_;
  std::deque<std::string> write_queue_;

  mutable std::mutex pending_mutex_;
  std::map<std::string, ReplyCallback> pending_;

  WebSocketEvents events_;

  std::mutex token_mutex_;  // guards the pending and the remembered token
  std::string pending_token_;
  std::string auth_token_;  // the token to send again after a reconnect
};

}  // namespace velksdk
