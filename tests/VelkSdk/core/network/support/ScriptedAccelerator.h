#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace velksdk::test {

// An accelerator WebSocket on 127.0.0.1 that says what a test scripts: one
// connection over TLS (a certificate for 127.0.0.1 from certificateDir's
// server.pem and server.key), the scripted text frames sent right after the
// upgrade, then the frames the client sends recorded, up to framesRead of them
// (then it reads no more, as a peer whose window stays full). Its I/O runs on
// a thread of its own until the destructor.
class ScriptedAccelerator {
 public:
  ScriptedAccelerator(const std::string& certificateDir, std::vector<std::string> frames,
                      size_t framesRead = SIZE_MAX);
  ~ScriptedAccelerator();  // closes the connection and joins the thread

  bool Ready() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }
  std::string Address() const;  // wss://127.0.0.1:N/
  std::vector<std::string> Received() const;

 private:
  using Stream =
      boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

  void Accept();
  void Upgrade();
  void WriteNext();
  void Read();

  boost::asio::io_context io_;
  boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_server};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  std::unique_ptr<Stream> ws_;  // touched on the I/O thread only
  boost::beast::flat_buffer buffer_;
  std::vector<std::string> script_;
  size_t next_ = 0;
  size_t frames_read_;
  unsigned short port_ = 0;
  std::string problem_;

  mutable std::mutex mutex_;
  std::vector<std::string> received_;

  std::thread thread_;
};

}  // namespace velksdk::test
