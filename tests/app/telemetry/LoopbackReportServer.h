#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// A report endpoint on 127.0.0.1 for the outbox tests: answers each POST by
// the current fault (or the next scripted one) and journals what it received.
class LoopbackReportServer
{
public:
    enum class Fault {
        Ack,          // 200 with the protobuf acknowledgement
        PlainSuccess, // 200 with the text "success"
        Redirect,     // 302 to another path of this server
        NotFound,     // 404
        ServerError,  // 503
        HugeBody,     // 200 with an acknowledgement padded past 4,096 bytes
        NoAnswer,     // reads the request and never answers
        Close,        // reads the request and closes the connection
        Hold,         // answers Ack only once released
    };

    struct Request
    {
        QByteArray target;
        QByteArray contentType;
        QByteArray userAgent;
        QByteArray appId;
        QByteArray body;
        int headerCount = 0;
    };

    LoopbackReportServer();
    ~LoopbackReportServer();

    // Listens on 127.0.0.1 (port 0: any free port) with an empty journal.
    // stop() closes every connection.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;
    QString url() const;

    void setFault(Fault fault);
    void pushFault(Fault fault); // used by the next request, before the default
    void setDelayMs(int ms);     // delay before each answer
    void releaseHeld();

    QList<Request> journal() const;
    int requestCount() const;
    // Largest number of requests with identical bodies open at one moment.
    int maxConcurrentSameBody() const;
    int maxConcurrent() const;

    static QByteArray acknowledgement();

    struct State;

private:
    std::shared_ptr<State> state;
};
