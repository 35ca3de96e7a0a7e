/*
 * Runs a small HTTP server on one background thread that drives an io_context. Each accepted
 * connection becomes a Session, which reads a request, journals it, picks a fault and then
 * answers, parks or closes; after an answer on a kept-alive connection it reads again. Tests call
 * the public methods from their own thread, so the data both sides use sits in State behind a
 * mutex. Socket work, including the closing done by stop(), runs on the background thread once
 * start() has launched it.
 */
#include "LoopbackReportServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
class Session;
}

// Owned jointly by the server object, the sessions and the pending accept handler. Parked and held
// sessions own the state in turn, so stop() must empty those lists to break the cycle.
struct LoopbackReportServer::State : std::enable_shared_from_this<LoopbackReportServer::State>
{
    asio::io_context io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::thread runner;
    quint16 port = 0;

    // Guards the fields declared below it. It is not recursive, so code holding it must not call
    // nextFault(), opened() or closed().
    mutable std::mutex mutex;
    Fault fault = Fault::Ack;
    std::deque<Fault> script;
    int delayMs = 0;
    QList<Request> journal;
    // Open requests counted by body; an entry that falls to zero stays in the map until stop().
    std::map<std::string, int> openBodies;
    int maxSame = 0;
    int open = 0;
    int maxOpen = 0;
    // Strong references keep unanswered sessions alive; without them the socket would close as
    // soon as the read handler returned.
    std::vector<std::shared_ptr<Session>> parked;
    // Weak references, so a finished session can go away while stop() can still find the live
    // ones.
    std::vector<std::weak_ptr<Session>> sessions;
    std::vector<std::function<void()>> held;

    // Scripted faults are used up one per request, not per connection. With Close pushed once and
    // Ack as the default, the first request is closed and the second acknowledged.
    Fault nextFault()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (script.empty())
            return fault;
        const Fault next = script.front();
        script.pop_front();
        return next;
    }
    // Keeps peaks that closed() does not lower. Two open requests with body A and one with body B
    // give maxSame 2 and maxOpen 3.
    void opened(const std::string &body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        maxSame = std::max(maxSame, ++openBodies[body]);
        maxOpen = std::max(maxOpen, ++open);
    }
    void closed(const std::string &body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        --openBodies[body];
        --open;
    }
};

namespace {

class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, std::shared_ptr<LoopbackReportServer::State> state)
        : socket(std::move(socket)), timer(this->socket.get_executor()), state(std::move(state))
    {
    }
    ~Session() { release(); }

    // Errors are ignored because the peer may have disconnected already. The caller must not hold
    // the state mutex, which release() takes through closed().
    void close()
    {
        beast::error_code ignored;
        timer.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        release();
    }

    void read()
    {
        // Each read needs an empty message, but the buffer is kept because it may already hold the
        // start of the next request.
        request = {};
        // The captured pointer keeps the session alive during the read. On an error nothing new is
        // started, so the session can end with this handler.
        http::async_read(socket, buffer, request, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error)
                self->handle();
        });
    }

private:
    void handle()
    {
        LoopbackReportServer::Request entry;
        entry.target = QByteArray::fromStdString(std::string(request.target()));
        entry.contentType = QByteArray::fromStdString(std::string(request[http::field::content_type]));
        entry.userAgent = QByteArray::fromStdString(std::string(request[http::field::user_agent]));
        entry.appId = QByteArray::fromStdString(std::string(request["appId"]));
        entry.body = QByteArray::fromStdString(request.body());
        entry.headerCount = int(std::distance(request.begin(), request.end()));
        {
            // Journaled before a fault is chosen, so requests that get no answer are recorded too.
            // The lock ends with this block because opened() takes it again.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->journal.append(entry);
        }
        openBody = request.body();
        state->opened(openBody);
        isOpen = true;

        const auto fault = state->nextFault();
        using Fault = LoopbackReportServer::Fault;
        if (fault == Fault::NoAnswer) {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The request still counts as open, until stop() closes the session.
            state->parked.push_back(shared_from_this());
            return;
        }
        if (fault == Fault::Close) {
            close();
            return;
        }
        if (fault == Fault::Hold) {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Answered later through releaseHeld(), without the configured delay.
            state->held.push_back([self = shared_from_this()] { self->answer(Fault::Ack); });
            return;
        }
        int delay = 0;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            delay = state->delayMs;
        }
        // Waiting on a timer instead of sleeping leaves the single server thread free for other
        // connections, so delayed requests can overlap.
        timer.expires_after(std::chrono::milliseconds(delay));
        timer.async_wait([self = shared_from_this(), fault](beast::error_code) { self->answer(fault); });
    }

    void answer(LoopbackReportServer::Fault fault)
    {
        using Fault = LoopbackReportServer::Fault;
        response = {};
        // The version comes first because the way keep-alive is expressed in the headers depends
        // on it.
        response.version(request.version());
        response.keep_alive(request.keep_alive());
        response.result(http::status::ok);
        response.set(http::field::content_type, "application/x-protobuf");
        std::string body = LoopbackReportServer::acknowledgement().toStdString();
        switch (fault) {
        case Fault::PlainSuccess:
            response.set(http::field::content_type, "text/plain");
            body = "success";
            break;
        case Fault::Redirect:
            response.result(http::status::found);
            response.set(http::field::location, "/moved");
            body.clear();
            break;
        case Fault::NotFound:
            response.result(http::status::not_found);
            body = "not found";
            break;
        case Fault::ServerError:
            response.result(http::status::service_unavailable);
            body = "unavailable";
            break;
        case Fault::HugeBody:
            // An unknown field 3 pads a valid acknowledgement to 5,000 bytes.
            body += std::string("\x1a\xc0\x26", 3) + std::string(5000 - body.size() - 3, 'x');
            break;
        default:
            break;
        }
        response.body() = body;
        // Derives Content-Length from the body, so it has to follow the last change to it.
        response.prepare_payload();
        // The response is a member because it must stay valid until the write completes.
        http::async_write(socket, response, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->release();
            if (!error && self->response.keep_alive())
                self->read();
        });
    }

    // Reached from the write handler, close() and the destructor; isOpen makes sure one request is
    // subtracted only once.
    void release()
    {
        if (isOpen)
            state->closed(openBody);
        isOpen = false;
    }

    tcp::socket socket;
    asio::steady_timer timer;
    std::shared_ptr<LoopbackReportServer::State> state;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
    std::string openBody;
    bool isOpen = false;
};

void acceptNext(const std::shared_ptr<LoopbackReportServer::State> &state)
{
    // Accepts one connection and then queues itself again. Closing the acceptor in stop()
    // completes the wait with an error, which ends the chain.
    state->acceptor->async_accept([state](beast::error_code error, tcp::socket socket) {
        if (error)
            return;
        auto session = std::make_shared<Session>(std::move(socket), state);
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->sessions.push_back(session);
        }
        // Cannot move into the constructor: shared_from_this() works only once a shared_ptr owns
        // the session.
        session->read();
        acceptNext(state);
    });
}

} // namespace

LoopbackReportServer::LoopbackReportServer() : state(std::make_shared<State>()) {}

LoopbackReportServer::~LoopbackReportServer()
{
    stop();
}

bool LoopbackReportServer::start(quint16 port)
{
    stop();
    // A stopped io_context must be restarted, or run() would return at once.
    state->io.restart();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->journal.clear();
        // Faults pushed before start() are dropped here, whereas the default fault and the delay
        // survive a restart.
        state->script.clear();
        state->maxSame = 0;
        state->maxOpen = 0;
        state->open = 0;
    }
    try {
        state->acceptor = std::make_unique<tcp::acceptor>(state->io);
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        state->acceptor->open(endpoint.protocol());
        // Lets a restarted server bind the same port while old connections are still in TIME_WAIT.
        state->acceptor->set_option(asio::socket_base::reuse_address(true));
        state->acceptor->bind(endpoint);
        state->acceptor->listen();
        // For port 0 this reads back the port the system picked.
        state->port = state->acceptor->local_endpoint().port();
    } catch (const std::exception &) {
        state->acceptor.reset();
        return false;
    }
    // Queued before the thread starts, because run() returns as soon as there is no work.
    acceptNext(state);
    state->runner = std::thread([s = state] { s->io.run(); });
    return true;
}

void LoopbackReportServer::stop()
{
    // Makes stop() harmless before the first start, after a failed one and when repeated.
    if (!state->runner.joinable())
        return;
    // Posted so that sockets and timers are touched on the thread that runs their handlers.
    asio::post(state->io, [s = state] {
        beast::error_code ignored;
        s->acceptor->close(ignored);
        std::vector<std::weak_ptr<Session>> sessions;
        std::vector<std::shared_ptr<Session>> parked;
        std::vector<std::function<void()>> held;
        {
            // The lists are swapped out under the lock and closed after it, since close() takes
            // the same mutex.
            std::lock_guard<std::mutex> lock(s->mutex);
            sessions.swap(s->sessions);
            parked.swap(s->parked);
            held.swap(s->held);
        }
        for (auto &weak : sessions) {
            if (auto session = weak.lock())
                session->close();
        }
        s->io.stop();
    });
    // After the join no handler is running, so the acceptor can be destroyed from this thread. The
    // journal stays readable until the next start().
    state->runner.join();
    // Sessions still queued in the stopped context are released with it.
    state->acceptor.reset();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->openBodies.clear();
}

quint16 LoopbackReportServer::port() const
{
    return state->port;
}

QString LoopbackReportServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/open/event/analysisLog").arg(state->port);
}

void LoopbackReportServer::setFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->fault = fault;
}

void LoopbackReportServer::pushFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->script.push_back(fault);
}

void LoopbackReportServer::setDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->delayMs = ms;
}

// Answers are posted to the server thread, which owns the sockets. Requests held after the swap
// wait for another call.
void LoopbackReportServer::releaseHeld()
{
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        answers.swap(state->held);
    }
    for (auto &answer : answers)
        asio::post(state->io, answer);
}

QList<LoopbackReportServer::Request> LoopbackReportServer::journal() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->journal;
}

int LoopbackReportServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return int(state->journal.size());
}

int LoopbackReportServer::maxConcurrentSameBody() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->maxSame;
}

int LoopbackReportServer::maxConcurrent() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->maxOpen;
}

QByteArray LoopbackReportServer::acknowledgement()
{
    // The length is explicit because the second byte is zero and would end a C string: four
    // escaped bytes plus seven letters make 11.
    return QByteArray("\x08\x00\x12\x07success", 11);
}
