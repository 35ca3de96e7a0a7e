/*
 * Serves WebSocket connections on a local port for tests, with one thread running all the socket
 * work. A connection goes from accept through reading its HTTP request and the handshake to a loop
 * that stores each message. The test's thread does not touch session_: send, close and the
 * destructor post their work to the io thread. What both threads read, the target, the frames and
 * the connected flag, is guarded by mutex_, and waits use changed_.
 */
#include "TestRoomServer.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>

namespace corvane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct TestRoomServer::Session : std::enable_shared_from_this<Session> {
  explicit Session(tcp::socket socket) : ws(std::move(socket)) {}

  // A stream allows one write at a time, so a queue of one means nothing was under way. Writing a
  // then b starts a at once; b leaves when a completes.
  void write(std::string text) {
    queue.push_back(std::move(text));
    if (queue.size() == 1) writeNext();
  }
  void writeNext() {
    if (queue.empty()) return;
    ws.text(true);
    // The buffer only points into the queued string, so that string stays at the front until the
    // write completes. The captured pointer keeps the session alive as long.
    ws.async_write(asio::buffer(queue.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->queue.pop_front();
      if (!ec) self->writeNext();
    });
  }

  websocket::stream<tcp::socket> ws;
  beast::flat_buffer buffer;
  beast::http::request<beast::http::string_body> request;
  std::deque<std::string> queue;
};

// Port 0 lets the system choose a free port, which is then read back into port_.
TestRoomServer::TestRoomServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  // Comes before the thread starts, because run() returns at once when there is nothing to wait
  // for.
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

TestRoomServer::~TestRoomServer() {
  // Closing the acceptor and the current socket ends their pending operations with an error. Their
  // handlers then start nothing new, so run() can return and the join finish.
  asio::post(io_, [this] {
    beast::error_code ec;
    acceptor_.close(ec);
    if (session_) beast::get_lowest_layer(session_->ws).close(ec);
    session_.reset();
  });
  thread_.join();
}

void TestRoomServer::accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    auto session = std::make_shared<Session>(std::move(socket));
    // The request is read separately, not by the WebSocket handshake, so that its target can be
    // kept. It is stored before connected_ is set, so target() is filled once waitConnected
    // succeeds.
    beast::http::async_read(session->ws.next_layer(), session->buffer, session->request,
                            [this, session](beast::error_code ec, size_t) {
                              if (ec) return;
                              {
                                std::lock_guard<std::mutex> lock(mutex_);
                                target_ = std::string(session->request.target());
                              }
                              session->ws.async_accept(session->request, [this, session](beast::error_code ec) {
                                if (ec) return;
                                session_ = session;
                                {
                                  std::lock_guard<std::mutex> lock(mutex_);
                                  connected_ = true;
                                }
                                changed_.notify_all();
                                session->buffer.consume(session->buffer.size());
                                read(session);
                              });
                            });
    // Waits for the next client straight away, without waiting for this one's handshake.
    accept();
  });
}

void TestRoomServer::read(std::shared_ptr<Session> session) {
  session->ws.async_read(session->buffer, [this, session](beast::error_code ec, size_t) {
    if (ec) {
      std::lock_guard<std::mutex> lock(mutex_);
      connected_ = false;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.push_back(beast::buffers_to_string(session->buffer.data()));
    }
    // The buffer is reused; without this the next message would be appended to the one just
    // stored.
    session->buffer.consume(session->buffer.size());
    changed_.notify_all();
    read(session);
  });
}

// True means that a client was connected and the text was handed over, not that it arrived. The
// session may go before the posted work runs, hence the second check there.
bool TestRoomServer::send(const std::string& text) {
  if (!waitConnected(std::chrono::milliseconds(0))) return false;
  asio::post(io_, [this, text] {
    if (session_) session_->write(text);
  });
  return true;
}

void TestRoomServer::close() {
  asio::post(io_, [this] {
    if (!session_) return;
    session_->ws.async_close(websocket::close_code::normal, [session = session_](beast::error_code) {});
  });
}

std::vector<std::string> TestRoomServer::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

std::string TestRoomServer::target() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return target_;
}

// Frames before index after are skipped: with 3, the search starts at the fourth. Pass the size of
// frames() taken before an action to find only what follows it. Empty on time-out.
std::string TestRoomServer::waitFrame(const std::string& needle, size_t after, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  std::string found;
  changed_.wait_for(lock, limit, [&] {
    for (size_t i = after; i < frames_.size(); ++i) {
      if (frames_[i].find(needle) != std::string::npos) {
        found = frames_[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

// A limit of zero only looks at the present state, as send() does.
bool TestRoomServer::waitConnected(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return connected_; });
}

}  // namespace corvane::test
