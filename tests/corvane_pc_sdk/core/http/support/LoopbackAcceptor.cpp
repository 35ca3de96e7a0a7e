/*
 * Accepts loopback connections on one thread and serves each on another. The open descriptors and
 * threads are kept under a mutex, so that shutdown can unblock the serving threads and join them
 * all.
 */
#include "LoopbackAcceptor.h"

#include <sys/socket.h>

#include <algorithm>

namespace corvane::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

LoopbackAcceptor::LoopbackAcceptor(Serve serve)
    : serve_(std::move(serve)), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackAcceptor::~LoopbackAcceptor() { shutdown(); }

void LoopbackAcceptor::shutdown() {
  // Only the first call does the work; the destructor's call after an explicit one returns here.
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    stopped_.notify_all();
  }
  // Wake the blocked accept, join, and only then close the acceptor.
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  boost::system::error_code ec;
  acceptor_.close(ec);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Joining happens without the lock, because each connection thread takes it once more to
    // remove its descriptor.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

void LoopbackAcceptor::waitUntilStopped() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopped_.wait(lock, [this] { return stopping_.load(); });
}

void LoopbackAcceptor::acceptLoop() {
  while (!stopping_) {
    boost::system::error_code ec;
    tcp::socket socket(io_);
    acceptor_.accept(socket, ec);
    if (ec || stopping_) return;
    // Held until the thread is stored, so a connection that ends at once can't look for its
    // descriptor before it is listed.
    std::lock_guard<std::mutex> lock(mutex_);
    const int fd = socket.native_handle();
    sockets_.push_back(fd);
    threads_.emplace_back([this, fd, s = std::move(socket)]() mutable {
      serve_(std::move(s));
      std::lock_guard<std::mutex> lock(mutex_);
      // One entry only: the number may already belong to a newer connection too.
      auto it = std::find(sockets_.begin(), sockets_.end(), fd);
      if (it != sockets_.end()) sockets_.erase(it);
    });
  }
}

}  // namespace corvane::test
