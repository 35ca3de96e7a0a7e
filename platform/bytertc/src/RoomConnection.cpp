/*
 * Carries text messages to and from a WebSocket endpoint over plain TCP, using Boost.Beast on an
 * io context run by one thread. Opening starts a chain of resolve, connect and handshake; after it
 * a read loop hands received texts to the owner and queued texts go out one at a time. Callers on
 * other threads post their work to the io context, so the queue and the plain flags need no lock,
 * while closed_ is atomic because close() sets it from outside. Only the first error is reported,
 * and none once the owner has closed.
 */
#include "RoomConnection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <regex>
#include <thread>

namespace bytertc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Handlers capture the object itself: close() joins the thread before it goes,
// and the io context drops handlers that never ran without calling them.
class BeastRoomConnection : public RoomConnection {
 public:
  BeastRoomConnection(std::string host, std::string port, std::string path, OnText onText, OnClosed onClosed)
      : host_(std::move(host)),
        port_(std::move(port)),
        path_(std::move(path)),
        onText_(std::move(onText)),
        onClosed_(std::move(onClosed)),
        resolver_(io_),
        ws_(io_) {}

  ~BeastRoomConnection() override { close(); }

  void begin() {
    auto* self = this;
    resolver_.async_resolve(host_, port_, [self](beast::error_code error, tcp::resolver::results_type results) {
      if (error) return self->fail("resolve: " + error.message());
      beast::get_lowest_layer(self->ws_).async_connect(results,
                          [self](beast::error_code error, const tcp::endpoint&) {
                            if (error) return self->fail("connect: " + error.message());
                            self->ws_.async_handshake(self->host_ + ":" + self->port_, self->path_,
                                                      [self](beast::error_code error) {
                                                        if (error) return self->fail("handshake: " + error.message());
                                                        // Must be set before writeNext(), which then sends
                                                        // what was queued while connecting. Without that
                                                        // call those texts would stay: a later send() finds
                                                        // the queue non-empty and starts nothing.
                                                        self->open_ = true;
                                                        self->read();
                                                        self->writeNext();
                                                      });
                          });
    });
    // Started after the resolve, since run() returns as soon as the context has no work.
    thread_ = std::thread([this] { io_.run(); });
  }

  void send(std::string text) override {
    asio::post(io_, [self = this, text = std::move(text)]() mutable {
      self->outbox_.push_back(std::move(text));
      // A size of 1 means the queue was empty, so no write is under way to pick this text up. At 2
      // or more, the running write or the finished handshake gets to it.
      if (self->outbox_.size() == 1) self->writeNext();
    });
  }

  void close() override {
    if (closed_.exchange(true)) return;
    // The socket belongs to the io thread, so it is shut down there; stop() then lets run() return
    // and the join below finish.
    asio::post(io_, [this] {
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(ws_).close();
      io_.stop();
    });
    // Never closed from its own thread: the room closes it from its owner's.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void read() {
    auto* self = this;
    ws_.async_read(buffer_, [self](beast::error_code error, std::size_t) {
      if (error) return self->fail("read: " + error.message());
      const std::string text = beast::buffers_to_string(self->buffer_.data());
      // async_read appends to the buffer, so without this the next text would begin with the old
      // one.
      self->buffer_.consume(self->buffer_.size());
      if (!self->closed_ && self->onText_) self->onText_(text);
      self->read();
    });
  }

  void writeNext() {
    if (!open_ || outbox_.empty() || writing_) return;
    writing_ = true;
    ws_.text(true);
    auto* self = this;
    // The buffer only refers to the string, so the text stays at the front of the queue until its
    // write has completed.
    ws_.async_write(asio::buffer(outbox_.front()), [self](beast::error_code error, std::size_t) {
      self->writing_ = false;
      if (error) return self->fail("write: " + error.message());
      self->outbox_.pop_front();
      self->writeNext();
    });
  }

  void fail(const std::string& reason) {
    // A broken connection can fail both the pending read and the pending write; the owner hears of
    // one.
    if (reported_) return;
    reported_ = true;
    if (!closed_ && onClosed_) onClosed_(reason);
  }

  const std::string host_, port_, path_;
  const OnText onText_;
  const OnClosed onClosed_;
  // Declared before the resolver and the stream, which are constructed from it and must be
  // destroyed first.
  asio::io_context io_;
  tcp::resolver resolver_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  bool open_ = false;
  bool writing_ = false;
  bool reported_ = false;
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

}  // namespace

std::shared_ptr<RoomConnection> RoomConnection::open(const std::string& url, OnText onText, OnClosed onClosed) {
  // Host and port are required and a missing path becomes "/". Other schemes such as wss, or a
  // host containing a colon, do not match and give null.
  static const std::regex pattern(R"(^ws://([^/:]+):(\d+)(/.*)?$)");
  std::smatch match;
  if (!std::regex_match(url, match, pattern)) return nullptr;
  auto connection = std::make_shared<BeastRoomConnection>(match[1], match[2], match[3].matched ? match[3].str() : "/",
                                                          std::move(onText), std::move(onClosed));
  connection->begin();
  return connection;
}

std::string roomEndpoint() {
  const char* url = std::getenv("ORVO_BYTERTC_ROOM_URL");
  return url ? url : "";
}

}  // namespace bytertc
