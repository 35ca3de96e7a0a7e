/*
 * Drives one WebSocket connection, plain or over TLS, as a chain of asynchronous steps on an
 * io_context: resolve, connect, TLS handshake where needed, upgrade, then a read loop beside a
 * write queue. A failure before the connection is open is reported as Error. Once it is open, the
 * read loop alone reports the end, as Close, so the other paths merely cut the socket and let the
 * pending read fail. The handlers hold a bare pointer to the object and the queue has no lock, so
 * the object must outlive the handlers, and calls other than isOpen belong on the thread that runs
 * the io_context.
 */
#include "core/http/WebsocketConnection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <atomic>
#include <deque>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// One template serves both streams; kTls picks at compile time the steps that only the TLS stream
// has.
template <class Stream>
class Connection final : public WebsocketConnection {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  // Members are built in the order of their declaration, and two of them depend on it: tls_ reads
  // the CA file from options_, which must already hold it, and stream_ refers to the context in
  // tls_.
  Connection(asio::io_context& io, WebsocketUrl url, Options options, EventHandler handler)
      : url_(std::move(url)),
        options_(std::move(options)),
        handler_(std::move(handler)),
        resolver_(io),
        deadline_(io),
        closeGuard_(io),
        tls_(kTls ? std::make_optional(makeTlsContext(options_.caFile)) : std::nullopt),
        stream_(makeStream(io, tls_)) {}

  ~Connection() override {
    error_code ec;
    beast::get_lowest_layer(stream_).socket().close(ec);
  }

  void run() override {
    if (ended_) return;
    deadline_.expires_after(options_.connectTimeout);
    // One deadline covers everything up to the open connection. A cancelled timer arrives with an
    // error; the flags catch an expiry that was already queued when the cancel came.
    deadline_.async_wait([this](error_code ec) {
      if (!ec && !open_ && !ended_) fail("connect timed out");
    });
    // An address needs no resolver (whose helper thread lives as long as the io_context).
    error_code ec;
    // A host name fails to parse as an address, and that error leads on to the resolver below.
    const auto address = asio::ip::make_address(url_.host, ec);
    if (!ec) {
      const tcp::endpoint endpoint(address, static_cast<unsigned short>(std::stoi(url_.port)));
      beast::get_lowest_layer(stream_).async_connect(endpoint, [this](error_code ec) { onConnected(ec); });
      return;
    }
    resolver_.async_resolve(url_.host, url_.port, [this](error_code ec, tcp::resolver::results_type results) {
      if (ended_) return;
      if (ec) return fail("resolve: " + ec.message());
      // Tries the resolved endpoints in turn until one connects.
      beast::get_lowest_layer(stream_).async_connect(
          results, [this](error_code ec, const tcp::endpoint&) { onConnected(ec); });
    });
  }

  void write(std::string data, bool binary) override {
    if (!open_ || closing_) return;
    queue_.emplace_back(std::move(data), binary);
    // The stream allows one write at a time. Of three messages written in a row, the first starts
    // at once and the others wait; each completed write starts the next.
    if (!writing_) writeNext();
  }

  void close(uint16_t code, const std::string& reason) override {
    if (ended_) return;
    // There is no peer yet to exchange close frames with, so the attempt just ends without an
    // event.
    if (!open_) return abort();
    if (closing_) return;
    closing_ = true;
    // The peer may not answer the close frame. When this timer expires, the socket is cut, and the
    // pending read fails and reports Close.
    closeGuard_.expires_after(options_.closeTimeout);
    closeGuard_.async_wait([this](error_code ec) {
      if (!ec) cut();
    });
    stream_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), [this](error_code ec) {
      if (ec) cut();  // the read that is waiting ends and reports the close
    });
  }

  void abort() override {
    if (ended_) return;
    if (!open_) {
      // Our own stop before the connection opened is no failure to report.
      ended_ = true;
      cancelTimers();
      cut();
      return;
    }
    // ended_ stays false here on purpose of the read loop: its pending read fails on the closed
    // socket, sets the flag and reports Close.
    cut();
  }

  bool isOpen() const override { return open_ && !ended_; }

 private:
  // The system store plus the configured file; a file that does not load adds nothing.
  static asio::ssl::context makeTlsContext(const std::string& caFile) {
    asio::ssl::context context(asio::ssl::context::tls_client);
    error_code ec;
    context.set_default_verify_paths(ec);
    if (!caFile.empty()) context.load_verify_file(caFile, ec);
    context.set_verify_mode(asio::ssl::verify_peer);
    return context;
  }

  static Stream makeStream(asio::io_context& io, std::optional<asio::ssl::context>& tls) {
    if constexpr (kTls) {
      return Stream(io, *tls);
    } else {
      (void)tls;
      return Stream(io);
    }
  }

  void onConnected(error_code ec) {
    if (ended_) return;
    if (ec) return fail("connect: " + ec.message());
    if constexpr (kTls) {
      auto& tls = stream_.next_layer();
      // The server name extension takes host names only, so it is left out for a literal address.
      if (!url_.hostIsAddress() && !SSL_set_tlsext_host_name(tls.native_handle(), url_.host.c_str()))
        return fail("tls: server name not set");
      tls.set_verify_mode(asio::ssl::verify_peer);
      // A valid chain is not enough: the certificate must also be issued for this host, or the
      // handshake fails.
      tls.set_verify_callback(asio::ssl::host_name_verification(url_.host));
      tls.async_handshake(asio::ssl::stream_base::client, [this](error_code ec) {
        if (ended_) return;
        if (ec) return fail("tls handshake: " + ec.message());
        upgrade();
      });
    } else {
      upgrade();
    }
  }

  void upgrade() {
    // Our own timers bound the handshakes: the stream's timer would outlive a cut socket.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = websocket::stream_base::none();
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    stream_.set_option(timeouts);
    stream_.async_handshake(url_.hostHeader(), url_.target, [this](error_code ec) {
      // The deadline or an abort may have ended the connection while this step was pending; its
      // handler still runs and must not report a second time.
      if (ended_) return;
      if (ec) return fail("handshake: " + ec.message());
      // Set before the event goes out, since write drops its data until the flag is true and the
      // handler may want to write at once.
      open_ = true;
      deadline_.cancel();
      emit({EventType::Open, {}, false, {}});
      // From here on a read is kept pending until the end; it also lets the stream answer the
      // peer's ping and close frames.
      readNext();
    });
  }

  void readNext() {
    stream_.async_read(buffer_, [this](error_code ec, std::size_t) {
      if (ended_) return;
      if (ec) {
        const auto& reason = stream_.reason();
        // A peer that closes with code 1000 and reason "bye" gives "1000 bye"; a broken connection
        // gives the text of the error.
        std::string why = ec == websocket::error::closed ? std::to_string(reason.code) + " " + std::string(reason.reason.data(), reason.reason.size())
                                                         : ec.message();
        // The flags change before the event, so isOpen is already false in the handler and a
        // further close or abort returns at once.
        ended_ = true;
        open_ = false;
        cancelTimers();
        cut();
        return emit({EventType::Close, {}, false, why});
      }
      Event event{EventType::Message, beast::buffers_to_string(buffer_.data()), stream_.got_binary(), {}};
      // The message has been copied into the event; bytes left here would stand in front of the
      // next one, as async_read appends to the buffer.
      buffer_.consume(buffer_.size());
      emit(std::move(event));
      readNext();
    });
  }

  void writeNext() {
    if (queue_.empty() || ended_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    stream_.binary(queue_.front().second);
    // The write reads straight from the front entry, so that entry is removed only in the handler.
    // Appending to a deque leaves its existing elements in place, so new messages can join
    // meanwhile.
    stream_.async_write(asio::buffer(queue_.front().first), [this](error_code ec, std::size_t) {
      queue_.pop_front();
      if (ec) {
        writing_ = false;
        // The messages still waiting are dropped, as nothing more can be sent on this connection.
        queue_.clear();
        if (!ended_) cut();  // the read ends with it and reports the close
        return;
      }
      writeNext();
    });
  }

  void fail(const std::string& reason) {
    if (ended_) return;
    // Comes first because cancelling and cutting make the pending handlers finish with errors.
    // After a connect timeout, for example, the aborted connect handler sees the flag and returns,
    // so one Error is reported.
    ended_ = true;
    cancelTimers();
    cut();
    emit({EventType::Error, {}, false, reason});
  }

  void cut() {
    error_code ec;
    resolver_.cancel();
    // The error is ignored: closing a socket that is already closed changes nothing, so cut can be
    // called repeatedly.
    beast::get_lowest_layer(stream_).socket().close(ec);
  }

  void cancelTimers() {
    deadline_.cancel();
    closeGuard_.cancel();
  }

  void emit(Event event) {
    // The handler is a member of this object, and after a message the read loop goes on with it,
    // so the handler must not destroy the connection from within an event.
    if (handler_) handler_(std::move(event));
  }

  WebsocketUrl url_;
  Options options_;
  EventHandler handler_;
  tcp::resolver resolver_;
  asio::steady_timer deadline_;
  asio::steady_timer closeGuard_;
  // One per TLS connection: it carries this connection's CA file. A plain one has none, since
  // loading the system store costs milliseconds, paid by every peer-to-peer leg's signalling.
  std::optional<asio::ssl::context> tls_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::deque<std::pair<std::string, bool>> queue_;
  // open_ and ended_ are also read by isOpen() from other threads.
  std::atomic<bool> open_{false};
  bool closing_ = false;
  bool writing_ = false;
  std::atomic<bool> ended_{false};
};

}  // namespace

// Only builds the object; nothing touches the network until run is called. The URL's secure flag
// decides the stream type for the connection's whole life.
std::unique_ptr<WebsocketConnection> WebsocketConnection::create(asio::io_context& io, const WebsocketUrl& url,
                                                                 const Options& options, EventHandler handler) {
  if (url.secure) return std::make_unique<Connection<TlsStream>>(io, url, options, std::move(handler));
  return std::make_unique<Connection<PlainStream>>(io, url, options, std::move(handler));
}

}  // namespace corvane
