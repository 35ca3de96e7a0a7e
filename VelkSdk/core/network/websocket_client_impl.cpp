/*
 * Runs one TLS WebSocket as a chain of asynchronous steps on a private I/O thread. Connect claims
 * status_ and posts StartLink; resolve, TCP connect, TLS handshake and upgrade follow, each
 * checked by StillConnecting. OnHandshake then starts the read loop, the heartbeat and any waiting
 * authentication. Requests from other threads enter pending_ and write_queue_ under their mutexes,
 * and DoWrite sends one frame at a time. A lost link can lead through TryReconnect back to
 * Connect. link_ and its stream are touched on the I/O thread only, while status_ is atomic and
 * shared.
 */
#include "core/network/websocket_client_impl.h"

#include <chrono>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/network/websocket_frame.h"
#include "logger/log_utils.h"
#include "utils/crypto_utils.h"

namespace velksdk {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

namespace {

constexpr const char* kTag = "WebSocketClient";

bool IsOpenStatus(int status) {
  return status == Connected || status == Authenticating || status == Authenticated;
}

std::string CodeAndCategory(const error_code& ec) {
  return " (code: " + std::to_string(ec.value()) + ", category: " + ec.category().name() + ")";
}

}  // namespace

WebSocketClient::Impl::Impl()
    : resolver_(io_), heartbeat_(io_), reconnect_timer_(io_), close_guard_(io_) {}

// Destroying a joinable std::thread would terminate the process.
WebSocketClient::Impl::~Impl() {
  // Shutdown joined or detached the thread; a joinable one here was never shut down.
  if (io_thread_.joinable()) io_thread_.detach();
}

void WebSocketClient::Impl::SetConfig(const WebSocketConfig& config) {
  std::lock_guard<std::mutex> lock(config_mutex_);
  config_ = config;
}

WebSocketConfig WebSocketClient::Impl::GetConfig() const {
  std::lock_guard<std::mutex> lock(config_mutex_);
  return config_;
}

bool WebSocketClient::Impl::IsConnected() const { return IsOpenStatus(status_.load()); }

// Starts the thread on first use; once shut_down_ is set no new one can appear behind Shutdown's
// back.
void WebSocketClient::Impl::EnsureIoThread() {
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (io_thread_.joinable() || shut_down_) return;
  // Without the work guard run() would return as soon as no handler was waiting.
  work_.emplace(asio::make_work_guard(io_));
  io_thread_ = std::thread([this] {
    io_.run();
    // A detached loop keeps the client alive until here.
    std::shared_ptr<Impl> last;
    // last is declared before the lock and so destroyed after it: thread_mutex_ is released before
    // the final reference can delete the Impl that contains it.
    std::lock_guard<std::mutex> lock(thread_mutex_);
    last = std::move(keep_alive_);
  });
}

void WebSocketClient::Impl::Connect() {
  const std::string uri = GetConfig().uri;
  if (uri.empty()) {
    LogUtils::e(kTag, "Cannot connect: URI not set in config");
    events_.NotifyError("Cannot connect: URI not set in config");
    return;
  }
  Connect(uri);
}

// Claims the attempt by moving status_ from Disconnected or Reconnecting to Connecting in one
// atomic step, so of two callers only one goes on.
void WebSocketClient::Impl::Connect(const std::string& address) {
  int expected = Disconnected;
  if (!status_.compare_exchange_strong(expected, Connecting)) {
    expected = Reconnecting;
    if (!status_.compare_exchange_strong(expected, Connecting)) {
      LogUtils::w(kTag, "Already connecting or connected");
      return;
    }
  }
  {
    // Kept for TryReconnect, which dials this address again and not the config's uri.
    std::lock_guard<std::mutex> lock(config_mutex_);
    last_address_ = address;
  }
  const ParsedUrl url = ParsedUrl::Parse(address);
  if (url.host.empty()) {
    LogUtils::e(kTag, "Invalid URI: " + address);
    status_ = Disconnected;
    events_.NotifyError("Invalid URI: " + address);
    return;
  }
  LogUtils::i(kTag, "Connecting to: " + address);
  EnsureIoThread();
  // Posted because StartLink touches link_ and tls_, which belong to the I/O thread.
  asio::post(io_, [self = shared_from_this(), url] { self->StartLink(url); });
}

// Begins an attempt with a new link. Handlers carry the link they were started for, so those of an
// earlier attempt no longer match link_ and give up.
void WebSocketClient::Impl::StartLink(const ParsedUrl& url) {
  if (status_.load() != Connecting) return;  // closed before the attempt began
  if (link_) link_->Cut();
  // Whatever a racing sender left behind belongs to no connection.
  DropPendingAndQueued("stale before connecting");
  // A write cut off on the old link leaves the flag set, as its handler returns early for a stale
  // link; without this reset the new link would never write.
  writing_ = false;
  const WebSocketConfig config = GetConfig();
  if (!tls_ || tls_ca_file_ != config.caFile) {
    tls_ = WebSocketLink::MakeTlsContext(config);
    tls_ca_file_ = config.caFile;
  }
  link_ = std::make_shared<WebSocketLink>(io_, tls_);
  resolver_.async_resolve(
      url.host, url.port,
      [self = shared_from_this(), link = link_, url](error_code ec, const Endpoints& endpoints) {
        self->OnResolve(link, url, ec, endpoints);
      });
}

// Guards each connecting step: after Close, or when a newer attempt has replaced link_, it cuts
// the link and the caller must return.
bool WebSocketClient::Impl::StillConnecting(const LinkPtr& link) {
  if (link == link_ && status_.load() == Connecting) return true;
  link->Cut();
  return false;
}

// Ends an attempt. status_ becomes Disconnected before the error callback runs; TryReconnect then
// moves it to Reconnecting if a retry is allowed.
void WebSocketClient::Impl::FailStep(const std::string& logText, const std::string& errorText,
                                     bool reconnect) {
  LogUtils::e(kTag, logText);
  status_ = Disconnected;
  if (link_) link_->Cut();
  events_.NotifyError(errorText);
  if (reconnect && !stopping_.load() && GetConfig().autoReconnect) TryReconnect();
}

void WebSocketClient::Impl::OnResolve(const LinkPtr& link, const ParsedUrl& url, error_code ec,
                                      const Endpoints& endpoints) {
  if (!StillConnecting(link)) return;
  if (ec) return FailStep("Resolve failed: " + ec.message(), "Resolve failed: " + ec.message(), true);
  LogUtils::d(kTag, "DNS resolved, endpoint count: " + std::to_string(endpoints.size()));
  for (const auto& entry : endpoints) {
    LogUtils::d(kTag, "  Endpoint: " + entry.endpoint().address().to_string() + ":" +
                          std::to_string(entry.endpoint().port()));
  }
  const int timeoutMs = GetConfig().connectTimeoutMs;
  LogUtils::d(kTag, "Starting TCP connect with timeout: " + std::to_string(timeoutMs) + "ms");
  auto& tcp = beast::get_lowest_layer(link->ws);
  // One limit covers the connect as a whole, however many endpoints are tried; it starts after the
  // lookup.
  tcp.expires_after(std::chrono::milliseconds(timeoutMs));
  tcp.async_connect(endpoints, [self = shared_from_this(), link, url](
                                   error_code ec, const asio::ip::tcp::endpoint& endpoint) {
    self->OnConnect(link, url, ec, endpoint);
  });
}

void WebSocketClient::Impl::OnConnect(const LinkPtr& link, const ParsedUrl& url, error_code ec,
                                      const asio::ip::tcp::endpoint& endpoint) {
  if (!StillConnecting(link)) return;
  if (ec) return FailStep("Connect failed: " + ec.message(), "Connect failed: " + ec.message(), true);
  LogUtils::d(kTag, "TCP connected to: " + endpoint.address().to_string() + ":" +
                        std::to_string(endpoint.port()));
  const int timeoutMs = GetConfig().handshakeTimeoutMs;
  LogUtils::d(kTag, "Starting SSL handshake with timeout: " + std::to_string(timeoutMs) + "ms");
  beast::get_lowest_layer(link->ws).expires_after(std::chrono::milliseconds(timeoutMs));
  std::string error;
  // The server name travels in the first TLS message, so it must be set before the handshake. A
  // failure here is not retried.
  if (!link->SetServerName(url.host, &error)) {
    return FailStep("SSL SNI failed: " + error, "SSL SNI failed: " + error, false);
  }
  LogUtils::d(kTag, "SSL SNI hostname set: " + url.host);
  link->ws.next_layer().async_handshake(
      asio::ssl::stream_base::client,
      [self = shared_from_this(), link, url](error_code ec) { self->OnSslHandshake(link, url, ec); });
}

void WebSocketClient::Impl::OnSslHandshake(const LinkPtr& link, const ParsedUrl& url,
                                           error_code ec) {
  if (!StillConnecting(link)) return;
  if (ec) {
    return FailStep("SSL handshake failed: " + ec.message() + CodeAndCategory(ec),
                    "SSL handshake failed: " + ec.message(), true);
  }
  LogUtils::i(kTag, "SSL handshake completed successfully");
  LogUtils::d(kTag, DescribeTls(*link));
  link->buffer.clear();
  // From here the websocket's own timeouts (PrepareUpgrade) bound the upgrade,
  // the idle connection and the close; the TCP stream's timer is never set again.
  beast::get_lowest_layer(link->ws).expires_never();
  link->PrepareUpgrade(url, GetConfig());
  const std::string host = url.host + ":" + url.port;
  LogUtils::d(kTag, "Starting WebSocket handshake");
  LogUtils::d(kTag, "WebSocket handshake target - Host: " + host + ", Path: " + url.target);
  link->ws.async_handshake(host, url.target, [self = shared_from_this(), link](error_code ec) {
    self->OnHandshake(link, ec);
  });
}

void WebSocketClient::Impl::OnHandshake(const LinkPtr& link, error_code ec) {
  if (!StillConnecting(link)) return;
  if (ec) {
    const std::string text = "WebSocket handshake failed: " + ec.message() + CodeAndCategory(ec);
    LogUtils::e(kTag, text);
    for (const auto& line : DescribeUpgradeFailure(ec, *link)) LogUtils::e(kTag, line);
    status_ = Disconnected;
    link->Cut();
    events_.NotifyError(text);
    if (!stopping_.load() && GetConfig().autoReconnect) TryReconnect();
    return;
  }
  int expected = Connecting;
  // Close may set Disconnected from another thread after the check above; a plain store would
  // overwrite that and revive a closed connection.
  if (!status_.compare_exchange_strong(expected, Connected)) {
    link->Cut();  // closed while the upgrade completed
    return;
  }
  LogUtils::i(kTag, "WebSocket connected successfully");
  link->ws.text(true);
  reconnect_attempts_ = 0;
  DoRead(link);
  StartHeartbeat();
  events_.NotifyOpen();
  if (pending_auth_.exchange(false)) {
    std::string token;
    {
      std::lock_guard<std::mutex> lock(token_mutex_);
      // Taken out under the lock and used after it, since Authenticate locks token_mutex_ itself.
      token.swap(pending_token_);
    }
    if (!token.empty()) {
      LogUtils::i(kTag, "Auto-authenticating with pending token after connection");
      Authenticate(token);
    }
  }
  DoWrite();
}

void WebSocketClient::Impl::DoRead(const LinkPtr& link) {
  link->ws.async_read(link->buffer, [self = shared_from_this(), link](error_code ec, size_t) {
    self->OnRead(link, ec);
  });
}

// Handles one message and starts the next read, so one read at most is pending per link. An error
// here is what ends the connection and may start a reconnect.
void WebSocketClient::Impl::OnRead(const LinkPtr& link, error_code ec) {
  if (link != link_) return;
  if (ec) {
    status_ = Disconnected;
    heartbeat_.Stop();
    ConnectionLost(link);
    if (ec == websocket::error::closed && !link->closing) {
      LogUtils::w(kTag, "WebSocket closed by server");
      events_.NotifyClose(1000, "Closed by server");
    } else {
      LogUtils::e(kTag, "Read failed: " + ec.message());
      events_.NotifyError("Read failed: " + ec.message());
    }
    if (!stopping_.load() && GetConfig().autoReconnect) TryReconnect();
    return;
  }
  std::string text = beast::buffers_to_string(link->buffer.data());
  // Emptied before the next read, which would otherwise append to the old message.
  link->buffer.consume(link->buffer.size());
  ProcessMessage(text);
  if (link == link_ && IsOpenStatus(status_.load())) DoRead(link);
}

void WebSocketClient::Impl::ConnectionLost(const LinkPtr& link) {
  if (!link->closing) link->Cut();  // our own close handshake cuts when it ends
  DropPendingAndQueued("connection lost");
}

// Routes a frame to the reply callback stored under its request id, or else to the message event.
// A second reply with the same id finds no entry and becomes a message event; a frame that does
// not parse is logged and dropped, and the connection stays up.
void WebSocketClient::Impl::ProcessMessage(const std::string& text) {
  const bool verbose = GetConfig().verbose;
  // Frames carry tokens and server sessions: their size is logged, not their text.
  if (verbose) LogUtils::d(kTag, "Received: " + std::to_string(text.size()) + " bytes");
  WebSocketFrame frame;
  std::string error;
  if (!WebSocketFrame::Parse(text, &frame, &error)) {
    LogUtils::e(kTag, error);
    return;
  }
  if (verbose) {
    LogUtils::d(kTag, "Action: " + frame.action + ", RequestId: " + frame.request_id);
  }
  ReplyCallback callback;
  if (!frame.request_id.empty()) {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    auto found = pending_.find(frame.request_id);
    if (found != pending_.end()) {
      // Moved out under the lock and called after it, so the callback may send a new request,
      // which locks pending_mutex_ again.
      callback = std::move(found->second);
      pending_.erase(found);
    }
  }
  if (callback) {
    CallWebSocketCallback(callback, frame.data);
    return;
  }
  events_.NotifyMessage(frame.action, frame.data);
}

std::string WebSocketClient::Impl::SendRequest(const std::string& action, const Json::Value& data,
                                               ReplyCallback callback) {
  if (action != "VerifyToken" && action != "Heartbeat" && status_.load() != Authenticated) {
    LogUtils::e(kTag, "Cannot send request '" + action + "': Not authenticated");
    return std::string();
  }
  return SendRequestInternal(action, data, std::move(callback));
}

// Queues a frame and returns its id. The id means queued, not sent: if the link goes first, the
// frame and its callback are dropped.
std::string WebSocketClient::Impl::SendRequestInternal(const std::string& action,
                                                       const Json::Value& data,
                                                       ReplyCallback callback) {
  if (!IsOpenStatus(status_.load())) {
    LogUtils::e(kTag, "Cannot send request: Not connected");
    return std::string();
  }
  const std::string id = CrptoUtils::Generate_UUID_v4();
  if (callback) {
    // Registered before the frame is queued, or a quick reply could find no callback.
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_[id] = std::move(callback);
  }
  std::string text = WebSocketFrame::Build(action, data, id);
  if (action != "VerifyToken" && GetConfig().verbose) {
    LogUtils::d(kTag, "Sending: action " + action + ", RequestId " + id + ", " +
                          std::to_string(text.size()) + " bytes");
  }
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    write_queue_.push_back(std::move(text));
  }
  // DoWrite uses link_ and its stream, so it runs on the I/O thread and not on the caller's.
  asio::post(io_, [self = shared_from_this()] { self->DoWrite(); });
  return id;
}

void WebSocketClient::Impl::SendRawMessage(const std::string& text) {
  if (status_.load() != Authenticated) {
    LogUtils::e(kTag, "Cannot send message: Not authenticated");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    write_queue_.push_back(text);
  }
  asio::post(io_, [self = shared_from_this()] { self->DoWrite(); });
}

// Sends the front frame if no write is pending, as the stream allows one write at a time. With
// three frames queued and three calls posted, the first call takes frame one, the others return if
// it is still being written, and the completion handler sends the rest in order.
void WebSocketClient::Impl::DoWrite() {
  if (!IsOpenStatus(status_.load()) || !link_) return;
  std::shared_ptr<std::string> text;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (write_queue_.empty() || writing_.load()) return;
    writing_ = true;
    // The handler holds the text through a shared pointer, because the buffer must outlive the
    // asynchronous write.
    text = std::make_shared<std::string>(std::move(write_queue_.front()));
    write_queue_.pop_front();
  }
  link_->ws.async_write(asio::buffer(*text),
                        [self = shared_from_this(), link = link_, text](error_code ec, size_t) {
                          // writing_ belongs to the new link by now and must be left alone.
                          if (link != self->link_) return;
                          self->writing_ = false;
                          // Only logged: the read side, in OnRead, handles the loss of a
                          // connection.
                          if (ec) {
                            LogUtils::e(kTag, "Write failed: " + ec.message());
                            return;
                          }
                          self->DoWrite();
                        });
}

// Forgets waiting replies and queued frames. The reply callbacks are not called, so their owners
// must notice the loss by other means, such as the events or a time-out of their own.
void WebSocketClient::Impl::DropPendingAndQueued(const std::string& why) {
  size_t requests = 0;
  size_t frames = 0;
  std::map<std::string, ReplyCallback> pending;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    // Swapped out so that the callbacks, and whatever they hold, are destroyed after
    // pending_mutex_ is released.
    pending.swap(pending_);
  }
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    frames = write_queue_.size();
    write_queue_.clear();
  }
  requests = pending.size();
  if (requests > 0 || frames > 0) {
    LogUtils::w(kTag, "Dropped " + std::to_string(requests) + " pending requests and " +
                          std::to_string(frames) + " queued frames: " + why);
  }
}

size_t WebSocketClient::Impl::PendingRequestCount() const {
  std::lock_guard<std::mutex> lock(pending_mutex_);
  return pending_.size();
}

size_t WebSocketClient::Impl::QueuedFrameCount() const {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return write_queue_.size();
}

void WebSocketClient::Impl::Authenticate(const std::string& token) {
  if (!IsOpenStatus(status_.load())) {
    LogUtils::e(kTag, "Cannot authenticate: Not connected");
    return;
  }
  const std::string chosen = token.empty() ? GetConfig().token : token;
  if (chosen.empty()) {
    LogUtils::e(kTag, "Cannot authenticate: No token provided");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(token_mutex_);
    auth_token_ = chosen;
  }
  LogUtils::i(kTag, "Sending VerifyToken request (async auth - no response expected)");
  Json::Value data(Json::objectValue);
  data["Token"] = chosen;
  // The accelerator never answers a token: queued counts as authenticated, and
  // one it refuses shows only in the answers to the access actions.
  if (SendRequestInternal("VerifyToken", data, nullptr).empty()) return;
  // Raises the status only from an open one: a failed exchange reloads current, so a Disconnected
  // set meanwhile by Close or OnRead is kept.
  for (int current = status_.load();;) {
    if (!IsOpenStatus(current)) return;  // the connection went meanwhile
    if (status_.compare_exchange_weak(current, Authenticated)) return;
  }
}

void WebSocketClient::Impl::ConnectAndAuthenticate(const std::string& token) {
  if (token.empty()) {
    LogUtils::e(kTag, "ConnectAndAuthenticate: Token is empty");
    return;
  }
  const int status = status_.load();
  LogUtils::i(kTag, "ConnectAndAuthenticate called, current status: " + std::to_string(status));
  auto keepPending = [&] {
    {
      std::lock_guard<std::mutex> lock(token_mutex_);
      pending_token_ = token;
      auth_token_ = token;
    }
    // Raised after the token is stored, so an OnHandshake that takes the flag finds the token.
    pending_auth_ = true;
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_.token = token;
  };
  if (status == Disconnected || status == Failed) {
    LogUtils::i(kTag, "Connection is disconnected, will connect and then authenticate");
    keepPending();
    // An earlier Close leaves this set, which would stop the heartbeat and automatic reconnects.
    stopping_ = false;
    Connect();
  } else if (status == Connecting || status == Reconnecting) {
    LogUtils::i(kTag, "Currently connecting, will authenticate after connection");
    keepPending();
  } else {
    LogUtils::i(kTag, status == Authenticated
                          ? "Already authenticated, re-authenticating with new token"
                          : "Already connected, authenticating with new token");
    {
      std::lock_guard<std::mutex> lock(config_mutex_);
      config_.token = token;
    }
    Authenticate(token);
  }
}

void WebSocketClient::Impl::StartHeartbeat() {
  heartbeat_.Start(GetConfig().heartbeatIntervalMs, [this] { return Beat(); });
}

// Sends a Heartbeat frame without a callback, so it adds nothing to pending_. False means that the
// client is stopping or the connection is down.
bool WebSocketClient::Impl::Beat() {
  if (stopping_.load()) return false;
  const int status = status_.load();
  if (status == Disconnected || status == Reconnecting) return false;
  if (IsOpenStatus(status)) SendRequestInternal("Heartbeat", Json::Value(Json::objectValue), nullptr);
  return true;
}

void WebSocketClient::Impl::TryReconnect() {
  if (stopping_.load()) return;
  const WebSocketConfig config = GetConfig();
  // fetch_add returns the count before this attempt: with a maximum of 3, the values 0, 1 and 2 go
  // ahead and 3 stops with status_ left as Disconnected. A maximum of 0 or less sets no limit.
  const int attempt = reconnect_attempts_.fetch_add(1);
  if (config.maxReconnectAttempts > 0 && attempt >= config.maxReconnectAttempts) {
    LogUtils::e(kTag, "Max reconnect attempts reached");
    return;
  }
  LogUtils::i(kTag, "Reconnecting in " + std::to_string(config.reconnectDelayMs) + "ms (attempt " +
                        std::to_string(attempt + 1) + ")");
  status_ = Reconnecting;
  {
    // A connection that had been authenticated authenticates again.
    std::lock_guard<std::mutex> lock(token_mutex_);
    if (!auth_token_.empty()) {
      pending_token_ = auth_token_;
      pending_auth_ = true;
    }
  }
  reconnect_timer_.expires_after(std::chrono::milliseconds(std::max(0, config.reconnectDelayMs)));
  std::weak_ptr<Impl> weak = weak_from_this();
  reconnect_timer_.async_wait([weak](const error_code& ec) {
    auto self = weak.lock();
    // Cancelling cannot recall a wait that has already expired, so the flags are tested as well as
    // ec.
    if (ec || !self || self->stopping_.load() || self->status_.load() != Reconnecting) return;
    std::string address;
    {
      std::lock_guard<std::mutex> lock(self->config_mutex_);
      address = self->last_address_;
    }
    self->Connect(address);
  });
}

// Ends the connection for good: tokens are forgotten and stopping_ blocks reconnects until
// ConnectAndAuthenticate clears it.
void WebSocketClient::Impl::Close() {
  const int status = status_.load();
  if (status < Connecting || status > Reconnecting) return;
  status_ = Disconnected;
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(token_mutex_);
    pending_token_.clear();
    auth_token_.clear();
  }
  pending_auth_ = false;
  DropPendingAndQueued("closed");
  asio::post(io_, [self = shared_from_this()] {
    self->CloseOnIoThread(websocket::close_code::normal, std::chrono::seconds(1), false);
  });
  // Holds the caller for 100 ms, in which the I/O thread can start the close; the close itself may
  // take up to its 1 second bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Stops the timers and the lookup, then closes the link: a connection not yet upgraded is cut at
// once, an open one gets a close handshake limited by bound. With release set, link_ is dropped
// too.
void WebSocketClient::Impl::CloseOnIoThread(websocket::close_code code,
                                            std::chrono::milliseconds bound, bool release) {
  heartbeat_.Stop();
  reconnect_timer_.cancel();
  resolver_.cancel();
  LinkPtr link = link_;
  if (!link) return;
  if (!link->ws.is_open()) {
    link->Cut();
    if (release) link_.reset();
    return;
  }
  // The close handshake runs beside the waiting read, which then ends with an
  // error; cancelling the socket first would fail the stream and skip the close frame.
  // The TCP stream's timer stays as the TLS handshake left it (never): a read and
  // a write may both be pending here, and the websocket's own timeouts apply.
  link->closing = true;
  close_guard_.expires_after(bound);
  // If the peer does not answer in time, cutting the link makes the close end; a cancelled guard
  // arrives with an error and does nothing.
  close_guard_.async_wait([link](const error_code& ec) {
    if (!ec) link->Cut();
  });
  // Releasing the stream also ends its idle timer, which would hold the loop.
  link->ws.async_close(code, [self = shared_from_this(), link, release](const error_code& ec) {
    self->close_guard_.cancel();
    if (ec && ec != websocket::error::closed && ec != asio::error::operation_aborted) {
      LogUtils::w(kTag, "Async close completed with: " + ec.message());
    }
    link->Cut();
    if (release && self->link_ == link) self->link_.reset();
    self->events_.NotifyClose(1000, "Connection closed");
  });
}

// Final stop, run once, from the client's destructor. On a foreign thread it posts the close and
// joins; on the I/O thread, which cannot join itself, it detaches and lets the loop run out.
void WebSocketClient::Impl::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (shut_down_) return;
    shut_down_ = true;
  }
  stopping_ = true;
  status_ = Disconnected;
  events_.Clear();  // no callback reaches an owner that is letting go
  {
    std::lock_guard<std::mutex> lock(token_mutex_);
    pending_token_.clear();
    auth_token_.clear();
  }
  pending_auth_ = false;
  DropPendingAndQueued("client released");
  std::unique_lock<std::mutex> lock(thread_mutex_);
  if (!io_thread_.joinable()) return;
  if (io_thread_.get_id() == std::this_thread::get_id()) {
    // Released inside one of our own handlers: the loop ends after it returns.
    CloseOnIoThread(websocket::close_code::going_away, std::chrono::milliseconds(100), true);
    work_.reset();
    // The detached loop still uses this object, so it holds a reference until io_.run() returns.
    keep_alive_ = shared_from_this();
    io_thread_.detach();
    return;
  }
  // Released before the join: the thread locks thread_mutex_ on its way out and would otherwise
  // wait forever.
  lock.unlock();
  asio::post(io_, [self = shared_from_this()] {
    self->CloseOnIoThread(websocket::close_code::going_away, std::chrono::milliseconds(100), true);
  });
  // Dropped after the close is posted, so the loop runs that handler before run() can return.
  work_.reset();
  io_thread_.join();
}

}  // namespace velksdk
