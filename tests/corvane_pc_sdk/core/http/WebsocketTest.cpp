/*
 * Drives the websocket classes against a real loopback server, from URL parsing through
 * connecting, messaging and closing to TLS trust. A Websocket works on a thread of its own and
 * hands its events as tasks to a poster, which here usually queues them on the fixture's owner
 * thread, where Recorder stores them. The test thread waits for a recorded event or a server
 * counter before it checks the rest. Leaked threads are found by counting threads by name in
 * /proc, so those checks need Linux and no other socket alive in the process.
 */
#include "core/engine/ConfigUtil.h"
#include "core/http/Websocket.h"
#include "core/http/WebsocketTransport.h"
#include "core/http/WebsocketUrl.h"
#include "rtc/TaskThread.h"
#include "support/TestCertificates.h"
#include "support/TestWebsocketServer.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>

namespace corvane {
namespace {

using test::TestWebsocketServer;
using namespace std::chrono_literals;

// Returns how many threads of this process carry the socket thread's name, or -1 if the folder
// can't be read, which also keeps a wait for zero from succeeding by mistake. Linux cuts thread
// names to 15 characters; this one has 13 and so compares whole.
int socketThreads() {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    // A thread may end between the listing and this open. The name then stays empty and the thread
    // is not counted.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "crv-websocket") ++count;
  }
  closedir(dir);
  return count;
}

// A joined thread's entry leaves /proc a moment after the join returns.
bool noSocketThreadLeft() {
  return TestWebsocketServer::waitFor([] { return socketThreads() == 0; });
}

// Binding to port 0 lets the system choose a free port, so connecting to it after the return is
// refused.
unsigned short unusedPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

// Records what the socket reports, on the owner's thread.
class Recorder : public WebsocketMessageObserver {
 public:
  void OnOpen() override { add("open"); }
  void OnMessage(const std::string& message) override { add("message:" + message); }
  void OnClose() override { add("close"); }
  void OnFail() override {
    // Sampled inside the callback, because the state at that very moment is what the test is
    // about.
    connectedInFail = socket != nullptr && socket->isConnected();
    if (socket != nullptr) socket->send("from OnFail");
    // Recorded last: whoever sees "fail" through the mutex also sees connectedInFail already
    // written.
    add("fail");
  }

  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return list;
  }
  // Searches a copy, so the lock is not held during the search and the owner thread can go on
  // recording.
  bool has(const std::string& event) const {
    auto all = events();
    return std::find(all.begin(), all.end(), event) != all.end();
  }
  bool waitFor(const std::string& event) const {
    return TestWebsocketServer::waitFor([&] { return has(event); });
  }

  // Set only by the test that calls back into the socket from OnFail(); it has to be set before
  // start(), since the callback runs on another thread.
  Websocket* socket = nullptr;
  // Starts as true, so a false value proves that OnFail() ran and found the socket disconnected.
  bool connectedInFail = true;

 private:
  void add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(event);
  }
  mutable std::mutex mutex;
  std::vector<std::string> list;
};

// Gives each test a running owner thread and an empty recorder. Sockets are locals of the test
// body, so they are destroyed before TearDown() stops the thread they post to.
class WebsocketTest : public ::testing::Test {
 protected:
  void SetUp() override { owner->start(); }
  void TearDown() override {
    owner->stop();
    // The setting lives in a shared instance and would otherwise carry over into the next test.
    ConfigUtil::instance()->setCaFile("");
  }
  Websocket::Poster poster() {
    // Captures the bare thread pointer and not the fixture's unique_ptr, so a poster must not be
    // used once the fixture is gone.
    return [thread = owner.get()](Websocket::Task task) { thread->post(std::move(task)); };
  }

  std::unique_ptr<rtc::TaskThread> owner = rtc::TaskThread::create("ws-owner");
  Recorder recorder;
};

TEST(WebsocketUrlTest, ReadsSchemeHostPortAndTarget) {
  struct Case {
    std::string url;
    bool ok;
    bool secure;
    std::string host, port, target, hostHeader;
  };
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:8080/room-token", true, false, "127.0.0.1", "8080", "/room-token", "127.0.0.1:8080"},
      {"WSS://signal.example.com/a/b?x=1", true, true, "signal.example.com", "443", "/a/b?x=1", "signal.example.com"},
      {"ws://host", true, false, "host", "80", "/", "host"},
      {"ws://host?q", true, false, "host", "80", "/?q", "host"},
      {"ws://[::1]:9000/t#frag", true, false, "::1", "9000", "/t", "[::1]:9000"},
      {"wss://h:443/", true, true, "h", "443", "/", "h"},
      {"ws:///token", false, false, "", "", "", ""},
      {"http://host/x", false, false, "", "", "", ""},
      {"ws://host:99999/x", false, false, "", "", "", ""},
      {"ws://host:abc/x", false, false, "", "", "", ""},
      {"ws://user@host/x", false, false, "", "", "", ""},
      {"", false, false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    WebsocketUrl url;
    ASSERT_EQ(WebsocketUrl::parse(c.url, url), c.ok) << c.url;
    // After a failed parse the fields are not examined; the empty strings in those rows are only
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(url.secure, c.secure) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.target, c.target) << c.url;
    EXPECT_EQ(url.hostHeader(), c.hostHeader) << c.url;
  }
}

TEST_F(WebsocketTest, OpensEchoesTextAndBinaryAndClosesWithNormalClosure) {
  TestWebsocketServer server;
  Websocket socket(&recorder, poster());
  socket.setUrl(server.url("/echo/room-token"));
  socket.start();
  ASSERT_TRUE(recorder.waitFor("open"));
  EXPECT_TRUE(socket.isConnected());
  socket.send("hello");
  // The zero byte in the middle shows that the length counts, not a terminator: all five bytes
  // must come back.
  const char bytes[] = {'b', 'i', 'n', '\0', 'x'};
  socket.send(bytes, sizeof bytes);
  // An empty or null buffer sends nothing, which is why the server ends up with two messages and
  // not four.
  socket.send(bytes, 0);
  socket.send(nullptr, 3);
  ASSERT_TRUE(recorder.waitFor(std::string("message:bin") + std::string(1, '\0') + "x"));
  socket.close();
  // The socket counts as disconnected as soon as close() returns, before OnClose() is delivered.
  EXPECT_FALSE(socket.isConnected());
  ASSERT_TRUE(recorder.waitFor("close"));
  // The server notes the close code on its own thread, possibly after the client has reported the
  // close.
  ASSERT_TRUE(TestWebsocketServer::waitFor([&] { return !server.closeCodes().empty(); }));

  EXPECT_EQ(recorder.events(), (std::vector<std::string>{"open", "message:hello",
                                                         std::string("message:bin") + std::string(1, '\0') + "x",
                                                         "close"}));
  // 1000 is the websocket protocol's code for a normal closure.
  EXPECT_EQ(server.closeCodes(), std::vector<int>{1000});
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/echo/room-token"});
  EXPECT_EQ(server.received().size(), 2u);
}

TEST_F(WebsocketTest, SendsInOrder) {
  TestWebsocketServer server;
  Websocket socket(&recorder, poster());
  socket.setUrl(server.url("/echo"));
  socket.start();
  ASSERT_TRUE(recorder.waitFor("open"));
  std::vector<std::string> expected{"open"};
  for (int i = 0; i < 200; ++i) {
    socket.send("m" + std::to_string(i));
    expected.push_back("message:m" + std::to_string(i));
  }
  ASSERT_TRUE(recorder.waitFor("message:m199"));
  // Comparing the whole list catches lost, repeated and swapped messages, not just a missing last
  // one.
  EXPECT_EQ(recorder.events(), expected);
}

TEST_F(WebsocketTest, ServerCloseReportsOnCloseAndNothingReconnects) {
  TestWebsocketServer server;
  Websocket socket(&recorder, poster());
  socket.setUrl(server.url("/close"));
  socket.start();
  ASSERT_TRUE(recorder.waitFor("close"));
  // The socket's thread ends by itself once the connection is over: nothing is left to reconnect.
  ASSERT_TRUE(noSocketThreadLeft()) << socketThreads() << " socket threads left";
  EXPECT_EQ(server.connectionCount(), 1);
  EXPECT_EQ(recorder.events(), (std::vector<std::string>{"open", "close"}));
  EXPECT_FALSE(socket.isConnected());
  socket.send("after close");  // logged and dropped
  EXPECT_EQ(server.received().size(), 0u);
}

TEST_F(WebsocketTest, RefusedConnectionFailsOnceAndIsDisconnectedInsideOnFail) {
  Websocket socket(&recorder, poster());
  recorder.socket = &socket;
  socket.setUrl("ws://127.0.0.1:" + std::to_string(unusedPort()) + "/token");
  socket.start();
  ASSERT_TRUE(recorder.waitFor("fail"));
  ASSERT_TRUE(noSocketThreadLeft()) << socketThreads() << " socket threads left";
  EXPECT_FALSE(recorder.connectedInFail);
  EXPECT_EQ(recorder.events(), std::vector<std::string>{"fail"});
  // The recorder belongs to the fixture and outlives the local socket, so the pointer is cleared
  // before it would dangle.
  recorder.socket = nullptr;
}

TEST_F(WebsocketTest, AnAddressWithoutHostFails) {
  Websocket socket(&recorder, poster());
  // The URL is not empty but has no host. The error arrives through OnFail() like a network
  // failure, not from start() itself.
  socket.setUrl("ws:///token");
  socket.start();
  ASSERT_TRUE(recorder.waitFor("fail"));
  EXPECT_EQ(recorder.events(), std::vector<std::string>{"fail"});
}

TEST_F(WebsocketTest, EmptyUrlStartsNothing) {
  // Compared with the count from before, so a thread still leaving /proc after an earlier test is
  // less likely to disturb the result.
  const int before = socketThreads();
  Websocket socket(&recorder, poster());
  socket.start();
  EXPECT_EQ(socketThreads(), before);
  EXPECT_FALSE(socket.isConnected());
  socket.close();  // not connected: nothing
  socket.stop();
  socket.stop();
}

TEST_F(WebsocketTest, DestroyedWithAQueuedTaskCallsNothing) {
  TestWebsocketServer server;
  std::mutex mutex;
  std::deque<Websocket::Task> queued;
  // This poster only stores the tasks, which lets the test run them after the socket has been
  // destroyed.
  auto socket = std::make_unique<Websocket>(&recorder, [&](Websocket::Task task) {
    std::lock_guard<std::mutex> lock(mutex);
    queued.push_back(std::move(task));
  });
  socket->setUrl(server.url("/echo"));
  socket->start();
  ASSERT_TRUE(TestWebsocketServer::waitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !queued.empty();
  }));
  socket.reset();
  std::deque<Websocket::Task> tasks;
  {
    // Moves the tasks out under the lock, so that they run below without holding it.
    std::lock_guard<std::mutex> lock(mutex);
    tasks.swap(queued);
  }
  EXPECT_GE(tasks.size(), 1u);
  // These tasks outlived their socket. They must notice that and neither touch it nor call the
  // observer.
  for (auto& task : tasks) task();
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_TRUE(noSocketThreadLeft()) << socketThreads() << " socket threads left";
}

TEST_F(WebsocketTest, StopIsIdempotentAndEndsTheThread) {
  TestWebsocketServer server;
  Websocket socket(&recorder, poster());
  socket.setUrl(server.url("/silent"));
  socket.start();
  ASSERT_TRUE(recorder.waitFor("open"));
  // The server keeps this connection open, so its thread is still there until stop() ends it.
  EXPECT_EQ(socketThreads(), 1);
  socket.stop();
  EXPECT_FALSE(socket.isConnected());
  EXPECT_TRUE(noSocketThreadLeft()) << socketThreads() << " socket threads left";
  socket.stop();
  socket.close();
  // Started again after a stop, the same wrapper connects anew.
  socket.start();
  // The first handshake came from the start above, so a count of 2 proves a second connection.
  ASSERT_TRUE(TestWebsocketServer::waitFor([&] { return server.handshakeCount() == 2; }));
}

TEST_F(WebsocketTest, StopWhileTheHandshakeHangsReturnsAndReportsNothing) {
  TestWebsocketServer server;
  auto socket = std::make_unique<Websocket>(&recorder, poster());
  socket->setUrl(server.url("/hang"));
  socket->start();
  // A recorded target means that the server has read the request but not answered it, so the
  // client is now stuck in the handshake.
  ASSERT_TRUE(TestWebsocketServer::waitFor([&] { return server.targets().size() == 1; }));
  socket.reset();
  EXPECT_TRUE(noSocketThreadLeft()) << socketThreads() << " socket threads left";
  // Runs an empty task on the owner thread and waits for it, so anything posted before has been
  // delivered by the time the events are checked.
  owner->blockingCall([] {});
  EXPECT_TRUE(recorder.events().empty());
}

TEST_F(WebsocketTest, ManyStartsAndStopsLeaveNoThread) {
  TestWebsocketServer server;
  for (int i = 0; i < 20; ++i) {
    Websocket socket(&recorder, poster());
    socket.setUrl(server.url("/echo"));
    socket.start();
    if (i % 2 == 0) {
      // Even rounds are stopped after their handshake, odd ones at whatever point they have
      // reached. Only even rounds are sure to count: at i = 4 rounds 0, 2 and 4 give at least 3,
      // which is more than 4 / 2.
      ASSERT_TRUE(TestWebsocketServer::waitFor([&] { return server.handshakeCount() > i / 2; }));
    }
  }
  EXPECT_TRUE(noSocketThreadLeft()) << socketThreads() << " socket threads left";
}

TEST(WebsocketTransportTest, AHandshakeThatNeverAnswersTimesOut) {
  TestWebsocketServer server;
  // The mutex and the list are declared before the transport, so they outlive its handler, which
  // holds references to them.
  std::mutex mutex;
  std::vector<WebsocketTransport::Event> events;
  WebsocketConnection::Options options;
  options.connectTimeout = 300ms;
  WebsocketTransport transport(
      [&](WebsocketTransport::Event event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(event));
      },
      options);
  transport.start(server.url("/hang"));
  ASSERT_TRUE(TestWebsocketServer::waitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !events.empty();
  }));
  // Declared after the transport, so the lock is released before the transport's destructor runs.
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, WebsocketTransport::EventType::Error);
  EXPECT_EQ(events[0].reason, "connect timed out");
}

// The trust store is loaded only for wss: building it reads the system store and the CA file
// each time, milliseconds that every peer-to-peer leg's plain signalling socket paid.
TEST(WebsocketTransportTest, OnlySecureConnectionsLoadTheTrustStore) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  struct Case {
    std::string name;
    bool secure;
    bool loadsStore;
  };
  const std::vector<Case> cases = {{"ws", false, false}, {"wss", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Non-blocking, so that the read below returns at once with -1 when nobody opened the file,
    // instead of hanging in the plain ws case.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch is set before the transport exists, so an open at any stage of connecting is
    // noted. It covers the CA file alone; the server is given other files.
    ASSERT_GE(inotify_add_watch(watch, certificates.caFile().c_str(), IN_OPEN), 0);
    auto server = c.secure ? std::make_unique<TestWebsocketServer>(certificates.serverCert(), certificates.serverKey())
                           : std::make_unique<TestWebsocketServer>();
    std::atomic<bool> opened{false};
    WebsocketConnection::Options options;
    options.caFile = certificates.caFile();
    WebsocketTransport transport(
        [&](WebsocketTransport::Event event) {
          if (event.type == WebsocketTransport::EventType::Open) opened = true;
        },
        options);
    transport.start(std::string(c.secure ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(server->port()) + "/echo");
    // Once the connection is open, any loading of the trust store lies behind it, so the missing
    // event in the ws case is conclusive.
    ASSERT_TRUE(TestWebsocketServer::waitFor([&] { return opened.load(); })) << "the connection never opened";
    // The kernel writes inotify_event records into this buffer, so it needs their alignment.
    alignas(inotify_event) char events[4096];
    const ssize_t read = ::read(watch, events, sizeof events);
    close(watch);
    EXPECT_EQ(read > 0, c.loadsStore) << "a " << c.name << " connection " << (read > 0 ? "read" : "did not read")
                                      << " the CA file " << certificates.caFile();
  }
}

// wss: the system store plus the configured CA file, with the host name checked.
TEST_F(WebsocketTest, SecureSocketsTrustOnlyTheConfiguredCaForTheRightHost) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  struct Case {
    std::string name;
    std::string cert, key;
    bool configureCa;
    std::string host;
    std::string expected;
  };
  // The certificate for another host is signed by the right CA and fails on the name alone. The
  // self-signed one carries the right address and fails on its issuer.
  const std::vector<Case> cases = {
      {"trusted by the CA file", certificates.serverCert(), certificates.serverKey(), true, "127.0.0.1", "open"},
      {"by host name", certificates.serverCert(), certificates.serverKey(), true, "localhost", "open"},
      {"without the CA file", certificates.serverCert(), certificates.serverKey(), false, "127.0.0.1", "fail"},
      {"for another host", certificates.otherHostCert(), certificates.otherHostKey(), true, "127.0.0.1", "fail"},
      {"self-signed", certificates.untrustedCert(), certificates.untrustedKey(), true, "127.0.0.1", "fail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again in each round, because the value from the round before would otherwise still
    // apply.
    ConfigUtil::instance()->setCaFile(c.configureCa ? certificates.caFile() : "");
    TestWebsocketServer server(c.cert, c.key);
    // Hides the fixture's recorder, so each case starts with an empty event list.
    Recorder recorder;
    Websocket socket(&recorder, poster());
    socket.setUrl("wss://" + c.host + ":" + std::to_string(server.port()) + "/echo");
    socket.start();
    // Waits for either outcome, so a wrong one shows up at once in the comparison below and not as
    // a timeout.
    ASSERT_TRUE(TestWebsocketServer::waitFor([&] { return recorder.has("open") || recorder.has("fail"); }));
    EXPECT_EQ(recorder.events(), std::vector<std::string>{c.expected});
    // The server counts a handshake after its answer went out, so the client may see it open first.
    const int handshakes = c.expected == "open" ? 1 : 0;
    EXPECT_TRUE(TestWebsocketServer::waitFor([&] { return server.handshakeCount() == handshakes; }))
        << "the server counted " << server.handshakeCount() << " handshakes where " << handshakes << " were made";
    if (c.expected == "open") {
      socket.send("secure");
      ASSERT_TRUE(recorder.waitFor("message:secure"));
    }
  }
}

}  // namespace
}  // namespace corvane
