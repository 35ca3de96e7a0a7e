/*
 * Drives the network client against a local server and checks the order of signals a page would
 * see. A request is built as a chain on the Network singleton and started by go(), which reports
 * through a NetworkCallable; a Recorder attached to it beforehand writes the signals down as a
 * list. The tests then compare that list, the server's journal and sometimes the captured log.
 * Cache folder, interceptor and logging belong to the singleton and are reset before each test.
 * Downloads differ from other requests: they can resume, and a cancel shows up in their signals.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QQmlEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>
#include <memory>

#include "FakeHttpServer.h"
#include "Network.h"
#include "NetworkCallable.h"
#include "NetworkLog.h"
#include "NetworkType.h"

namespace {

// Records every signal of a callable in order.
struct Recorder {
  // The lambdas keep this object's address, so a Recorder must stay where it was built, and the
  // callable must not emit after the Recorder is gone. Waiting for finish before leaving a test
  // sees to that.
  explicit Recorder(NetworkCallable* c) : callable(c) {
    QObject::connect(c, &NetworkCallable::start, [this] { events << "start"; });
    QObject::connect(c, &NetworkCallable::finish, [this] { events << "finish"; });
    QObject::connect(c, &NetworkCallable::cache, [this](const QString& r) { events << "cache"; cached = r; });
    QObject::connect(c, &NetworkCallable::success, [this](const QString& r) { events << "success"; result = r; });
    QObject::connect(c, &NetworkCallable::cancelled, [this] { events << "cancelled"; });
    // The body that came with an error lands in the same field as a successful result, so look at
    // the events to tell them apart.
    QObject::connect(c, &NetworkCallable::error, [this](int s, const QString& e, const QString& r) {
      events << "error";
      status = s;
      errorText = e;
      result = r;
    });
    // Progress is stored without an event, because the number of progress steps varies and would
    // upset the exact lists the tests compare.
    QObject::connect(c, &NetworkCallable::downloadProgress, [this](qlonglong recv, qlonglong total) {
      progress = {recv, total};
    });
  }
  // Runs the event loop until finish has been seen, and returns at once if it already has. False
  // means the time ran out.
  bool waitFinished(int ms = 10000) {
    return QTest::qWaitFor([this] { return events.contains("finish"); }, ms);
  }
  NetworkCallable* callable;
  QStringList events;
  QString result, cached, errorText;
  // A start value that no test expects, so a reported status of 0 can be told from no report.
  int status = -100;
  QPair<qlonglong, qlonglong> progress{-1, -1};
};

// A Qt message handler is a plain function and can carry no state of its own, hence the list at
// file level. Tests clear it before they install the handler.
QStringList captured;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }

FakeResponse ok(const QByteArray& body) {
  FakeResponse r;
  r.body = body;
  return r;
}

}  // namespace

class NetworkTest : public QObject {
  Q_OBJECT
 private slots:
  // Also runs before each data row, so no cached answer, interceptor or log setting carries over
  // from one to the next.
  void init() {
    cacheDir.reset(new QTemporaryDir);
    Network::getInstance()->setCacheDir(cacheDir->path());
    Network::getInstance()->setInterceptor(QJSValue());
    Network::getInstance()->setOpenLog(false);
  }

  void retriesCountAttempts_data() {
    QTest::addColumn<int>("retry");
    QTest::addColumn<int>("attempts");
    // -1 means that setRetry() is not called, which shows the default of three attempts in all.
    QTest::newRow("default") << -1 << 3;
    QTest::newRow("one") << 1 << 1;
    // The number counts attempts, not repeats after the first, and even zero sends the request
    // once.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("five") << 5 << 5;
  }
  void retriesCountAttempts() {
    QFETCH(int, retry);
    QFETCH(int, attempts);
    FakeHttpServer server;
    server.on("/fail", [](const FakeRequest&) { FakeResponse r; r.status = 500; r.body = "{\"code\":500}"; return r; });
    NetworkCallable callable;
    Recorder rec(&callable);
    auto* params = Network::getInstance()->get(server.url("/fail"));
    if (retry >= 0) params->setRetry(retry);
    params->go(&callable);
    QVERIFY(rec.waitFinished());
    QCOMPARE(server.count("/fail"), attempts);
    // However many attempts were made, the page sees one start and one error.
    QCOMPARE(rec.events, (QStringList{"start", "error", "finish"}));
    QCOMPARE(rec.status, 500);
    QCOMPARE(rec.result, QString("{\"code\":500}"));  // the envelope of an error status reaches the page
  }

  void onlyStatus200IsSuccess() {
    FakeHttpServer server;
    // A 204 is a success in HTTP, but this client reports it through error with its status.
    server.on("/empty", [](const FakeRequest&) { FakeResponse r; r.status = 204; return r; });
    NetworkCallable callable;
    Recorder rec(&callable);
    Network::getInstance()->get(server.url("/empty"))->setRetry(1)->go(&callable);
    QVERIFY(rec.waitFinished());
    QCOMPARE(rec.events, (QStringList{"start", "error", "finish"}));
    QCOMPARE(rec.status, 204);
  }

  void stalledReplyTimesOut() {
    FakeHttpServer server;
    server.on("/stall", [](const FakeRequest&) { FakeResponse r; r.stall = true; return r; });
    NetworkCallable callable;
    Recorder rec(&callable);
    // The timeout applies to each attempt: the first is given up after 200 ms and the request is
    // sent again, so the server counts two.
    Network::getInstance()->get(server.url("/stall"))->setTimeout(200)->setRetry(2)->go(&callable);
    QVERIFY(rec.waitFinished());
    QCOMPARE(server.count("/stall"), 2);
    // No answer came, so there is no HTTP status to report and the value is 0.
    QCOMPARE(rec.status, 0);
    QCOMPARE(rec.errorText, QString("Request timed out."));
  }

  // The interface gets a short text; the address and the transport's wording go to the log, masked.
  void failuresGiveShortTexts_data() {
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << true << QString("Unable to reach the service. Please check the network and try again.");
    QTest::newRow("status") << false << QString("The service could not handle the request (503). Please try again later.");
  }
  void failuresGiveShortTexts() {
    QFETCH(bool, refused);
    QFETCH(QString, text);
    auto server = std::make_unique<FakeHttpServer>();
    server->on("/busy", [](const FakeRequest&) { FakeResponse r; r.status = 503; r.body = "busy"; return r; });
    // The address is taken while the server still listens, since the port is known only then.
    // Destroying the server afterwards leaves a port that refuses the connection.
    const QString url = server->url("/busy?token=abcdefgh12345678");
    if (refused) server.reset();
    NetworkCallable callable;
    Recorder rec(&callable);
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    Network::getInstance()->get(url)->setRetry(1)->go(&callable);
    // The result is kept and checked only after the old handler is back, because a failing QVERIFY
    // would return with the capture still installed.
    const bool finished = rec.waitFinished();
    qInstallMessageHandler(previous);
    QVERIFY(finished);
    QCOMPARE(rec.errorText, text);
    const QString log = captured.join('\n');
    QVERIFY2(log.contains("Request failed:") && log.contains("/busy"), qPrintable(log));
    // The first twelve characters of the token must not appear in a row; a shorter piece of it
    // may.
    QVERIFY2(!log.contains("abcdefgh1234"), qPrintable(log));
  }

  void cancelEndsWithFinishOnly() {
    FakeHttpServer server;
    server.on("/stall", [](const FakeRequest&) { FakeResponse r; r.stall = true; return r; });
    NetworkCallable callable;
    Recorder rec(&callable);
    // A timeout of 0 keeps the client's own time limit out of the way, so the cancel is what ends
    // the request.
    Network::getInstance()->get(server.url("/stall"))->setTimeout(0)->go(&callable);
    // Waits until the request has reached the server, so the cancel meets one that is really in
    // flight.
    QTRY_COMPARE(server.count("/stall"), 1);
    callable.cancel();
    QVERIFY(rec.waitFinished());
    QCOMPARE(rec.events, (QStringList{"start", "finish"}));
  }

  void destroyedBindTargetEndsSilently() {
    FakeHttpServer server;
    server.on("/stall", [](const FakeRequest&) { FakeResponse r; r.stall = true; return r; });
    NetworkCallable callable;
    Recorder rec(&callable);
    auto* page = new QObject;
    Network::getInstance()->get(server.url("/stall"))->setTimeout(0)->bind(page)->go(&callable);
    QTRY_COMPARE(server.count("/stall"), 1);
    // Deleting the object given to bind() ends the request as a cancel does: finish comes, but no
    // error.
    delete page;
    QVERIFY(rec.waitFinished());
    QCOMPARE(rec.events, (QStringList{"start", "finish"}));
  }

  void cacheModes() {
    FakeHttpServer server;
    int served = 0;
    // Each answer carries a new number, so the body tells whether it came from the server or the
    // cache, and from which request.
    server.on("/data", [&](const FakeRequest&) { return ok("v" + QByteArray::number(++served)); });
    const QString url = server.url("/data");
    {
      NetworkCallable callable;
      Recorder rec(&callable);
      Network::getInstance()->get(url)->setCacheMode(NetworkType::FirstCacheThenRequest)->go(&callable);
      QVERIFY(rec.waitFinished());
      QCOMPARE(rec.events, (QStringList{"start", "success", "finish"}));  // nothing cached yet
    }
    {
      NetworkCallable callable;
      Recorder rec(&callable);
      // The stored v1 is delivered first, then the server's v2, which also replaces v1 in the
      // cache.
      Network::getInstance()->get(url)->setCacheMode(NetworkType::FirstCacheThenRequest)->go(&callable);
      QVERIFY(rec.waitFinished());
      QCOMPARE(rec.events, (QStringList{"start", "cache", "success", "finish"}));
      QCOMPARE(rec.cached, QString("v1"));
      QCOMPARE(rec.result, QString("v2"));
    }
    {
      NetworkCallable callable;
      Recorder rec(&callable);
      // With something cached, this mode delivers it through the cache signal alone: no request
      // goes out and success is not emitted.
      Network::getInstance()->get(url)->setCacheMode(NetworkType::IfNoneCacheRequest)->go(&callable);
      QVERIFY(rec.waitFinished());
      QCOMPARE(rec.events, (QStringList{"start", "cache", "finish"}));
      QCOMPARE(rec.cached, QString("v2"));
      QCOMPARE(served, 2);  // the cache-only read sent nothing
    }
  }

  void headResultIsHeaderObject() {
    FakeHttpServer server;
    server.on("/h", [](const FakeRequest&) {
      FakeResponse r;
      r.headers = {{"X-Thing", "42"}};
      return r;
    });
    NetworkCallable callable;
    Recorder rec(&callable);
    Network::getInstance()->head(server.url("/h"))->go(&callable);
    QVERIFY(rec.waitFinished());
    // A HEAD answer has no body, so the headers are handed over as a JSON object under the names
    // the server sent.
    const QJsonObject headers = QJsonDocument::fromJson(rec.result.toUtf8()).object();
    QCOMPARE(headers.value("X-Thing").toString(), QString("42"));
  }

  void bodiesArriveIntact() {
    FakeHttpServer server;
    server.on("/echo", [](const FakeRequest&) { return ok("{}"); });
    NetworkCallable callable;
    Recorder rec(&callable);
    // The value holds the characters that would break a form if sent raw: the ampersand and equals
    // sign that separate fields, a plus, a percent sign and a letter outside ASCII.
    Network::getInstance()->postForm(server.url("/echo"))->add("q", "a&b=c é+%")->add("n", 1)->go(&callable);
    QVERIFY(rec.waitFinished());
    const FakeRequest& form = server.journal.last();
    QCOMPARE(form.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // QUrlQuery does not read a plus as a space. A space sent as a plus would therefore come back
    // as a plus and fail the comparison.
    const QUrlQuery decoded(QString::fromUtf8(form.body).replace('+', "%2B"));
    QCOMPARE(decoded.queryItemValue("q", QUrl::FullyDecoded), QString("a&b=c é+%"));
    QCOMPARE(decoded.queryItemValue("n"), QString("1"));

    NetworkCallable jsonCallable;
    Recorder jsonRec(&jsonCallable);
    Network::getInstance()->postJsonArray(server.url("/echo"))->add("b", 2)->add("a", QVariantList{1, "x"})->go(&jsonCallable);
    QVERIFY(jsonRec.waitFinished());
    // Each key becomes an object of its own, ordered by key: a comes before b although b was added
    // first.
    QCOMPARE(server.journal.last().body, QByteArray("[{\"a\":[1,\"x\"]},{\"b\":2}]"));
  }

  void formWithOnlyFilesIsMultipart() {
    FakeHttpServer server;
    server.on("/up", [](const FakeRequest&) { return ok("{}"); });
    QTemporaryDir dir;
    const QString path = dir.filePath("a.apk");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("APKDATA");
    file.close();
    NetworkCallable callable;
    Recorder rec(&callable);
    // No add() is called, so the file alone must turn the form into a multipart body.
    Network::getInstance()->postForm(server.url("/up"))->addFile("file", path)->go(&callable);
    QVERIFY(rec.waitFinished());
    const FakeRequest& up = server.journal.last();
    QVERIFY(up.headers.value("content-type").startsWith("multipart/form-data"));
    // Only the file's name is sent, not the folder it lies in.
    QVERIFY(up.body.contains("name=\"file\"; filename=\"a.apk\""));
    QVERIFY(up.body.contains("APKDATA"));
  }

  void interceptorAddsHeadersBeforeSending() {
    FakeHttpServer server;
    server.on("/i", [](const FakeRequest&) { return ok("{}"); });
    QJSEngine engine;
    NetworkCallable callable;
    engine.newQObject(&callable);
    // An object without a parent that is wrapped by newQObject() would belong to the JavaScript
    // engine, whose collector could delete it. This one lives on the stack, so ownership stays
    // with C++.
    QQmlEngine::setObjectOwnership(&callable, QQmlEngine::CppOwnership);
    // The function belongs to this test's engine; init() takes it out of the singleton before the
    // next test runs.
    Network::getInstance()->setInterceptor(
        engine.evaluate("(function (p) { p.addHeader('clientType', p.url().indexOf('/i') > 0 ? 'pc' : 'web');"
                        " p.addHeader('token', '') })"));
    Recorder rec(&callable);
    Network::getInstance()->get(server.url("/i"))->go(&callable);
    QVERIFY(rec.waitFinished());
    // The fake server stores header names in lower case, so clientType is looked up as clienttype.
    QCOMPARE(server.journal.last().headers.value("clienttype"), QByteArray("pc"));
    // The key is looked for, because value() would return an empty array for a missing header as
    // well.
    QVERIFY(server.journal.last().headers.contains("token"));  // sent, with an empty value
  }

  void requestLogNeverShowsCredentials() {
    FakeHttpServer server;
    // The answer carries a secret too, so the log of the response is checked as well as that of
    // the request.
    server.on("/login", [](const FakeRequest&) { return ok("{\"code\":200,\"data\":{\"token\":\"tok-SECRETVALUE-9876\"}}"); });
    captured.clear();
    auto previous = qInstallMessageHandler(captureMessages);
    NetworkCallable callable;
    Recorder rec(&callable);
    Network::getInstance()->postJson(server.url("/login"))
        ->addHeader("token", "hdr-SECRETVALUE-1234")
        ->add("password", "pw-SECRETVALUE-5555")
        ->add("code", "246810")
        ->openLog(true)
        ->go(&callable);
    QVERIFY(rec.waitFinished());
    qInstallMessageHandler(previous);
    const QString log = captured.join('\n');
    QVERIFY(log.contains("Request Start"));
    QVERIFY(log.contains("Request End"));
    // The same marker sits in the request header, the password and the answer's token, so one
    // search covers all three.
    QVERIFY(!log.contains("SECRETVALUE"));
    QVERIFY(!log.contains("246810"));
    QVERIFY(log.contains("<Header> token"));
    // The word "code" names a secret in the request and a plain result number in the answer:
    // 246810 must be hidden while 200 stays readable.
    QVERIFY(log.contains("\"code\":200"));
  }

  void download_data() {
    QTest::addColumn<QString>("scenario");
    QTest::newRow("resume") << "resume";
    QTest::newRow("server-ignores-range") << "ignore";
    QTest::newRow("range-not-satisfiable") << "416";
  }
  void download() {
    QFETCH(QString, scenario);
    // The halves use different letters, so a resume that appends the wrong part, or appends the
    // whole file again, changes the bytes.
    const QByteArray content = QByteArray(4000, 'a') + QByteArray(4000, 'b');
    FakeHttpServer server;
    // Only the first request is cut: it announces 8000 bytes and sends 4000. Later ones are
    // answered by scenario.
    bool cut = true;
    server.on("/file", [&](const FakeRequest& req) {
      FakeResponse r;
      r.headers = {{"ETag", "\"v1\""}};
      const QByteArray range = req.headers.value("range");
      if (cut) {
        r.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(content.size())));
        r.body = content;
        r.cutAfter = 4000;
        cut = false;
        return r;
      }
      if (scenario == "416") {
        r.status = 416;
        return r;
      }
      // The rest is sent only if the client asks from byte 4000 and names the ETag of its first
      // half. Otherwise the whole file follows with status 200, and the client must start the file
      // over instead of appending to it.
      if (scenario == "resume" && range == "bytes=4000-" && req.headers.value("if-range") == "\"v1\"") {
        r.status = 206;
        r.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("bytes 4000-7999/8000")));
        r.body = content.mid(4000);
        return r;
      }
      r.body = content;
      return r;
    });
    QTemporaryDir dir;
    const QString dest = dir.filePath("pkg.bin");
    // Each run uses a fresh callable, as a new attempt by the user would; only the target file and
    // the cache folder link one run to the next.
    auto run = [&](QStringList expect) {
      NetworkCallable callable;
      Recorder rec(&callable);
      Network::getInstance()->get(server.url("/file"))->toDownload(dest, true)->go(&callable);
      QVERIFY(rec.waitFinished());
      QCOMPARE(rec.events, expect);
    };
    run({"start", "error", "finish"});  // the cut transfer
    // A failed transfer keeps its partial file, which is what the next run builds on.
    QCOMPARE(QFileInfo(dest).size(), 4000);
    if (scenario == "416") {
      // A 416 ends the run with an error and drops the resume record, so the refused range is not
      // asked for again on the strength of it.
      run({"start", "error", "finish"});
      QCOMPARE(QDir(cacheDir->path()).entryList(QDir::Files).size(), 0);  // the resume record is gone
      return;
    }
    run({"start", "success", "finish"});
    QFile file(dest);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    const int requests = server.journal.size();
    // The range was asked for in both remaining scenarios, also where the server ignored it.
    QCOMPARE(server.journal.last().headers.value("range"), QByteArray("bytes=4000-"));
    // The file is already whole, so the run succeeds without a request and the journal keeps its
    // length.
    run({"start", "success", "finish"});  // complete: no traffic
    QCOMPARE(server.journal.size(), requests);
  }

  // A cancel reaches a running download through the stop flag: it ends with cancelled.
  void downloadCancelEndsWithCancelled() {
    FakeHttpServer server;
    stallOn(server, "/slow");
    QTemporaryDir dir;
    NetworkCallable callable;
    Recorder rec(&callable);
    // The timeout is far longer than the waits below, so a finish within them comes from the
    // cancel.
    Network::getInstance()->get(server.url("/slow"))->setTimeout(60000)->toDownload(dir.filePath("x.bin"))->go(&callable);
    QVERIFY(QTest::qWaitFor([&] { return server.count("/slow") == 1; }, 10000));
    callable.cancel();
    QVERIFY(rec.waitFinished());
    // An ordinary request leaves out the cancelled signal here; a download emits it before finish.
    QCOMPARE(rec.events, QStringList({"start", "cancelled", "finish"}));
  }

  // The task never touches a callable that went away: a destroyed bind target ends it.
  void downloadOutlivesItsCallableAndTarget() {
    FakeHttpServer server;
    stallOn(server, "/slow");
    QTemporaryDir dir;
    auto* callable = new NetworkCallable;
    auto* target = new QObject;
    Network::getInstance()
        ->get(server.url("/slow"))
        ->setTimeout(60000)
        ->toDownload(dir.filePath("y.bin"))
        ->bind(target)
        ->go(callable);
    QVERIFY(QTest::qWaitFor([&] { return server.count("/slow") == 1; }, 10000));
    // The callable goes first, while the task is still running, and only then the target whose end
    // stops the task. No Recorder is used, since there is no callable left to report.
    delete callable;
    delete target;
    // The download runs on the global thread pool, so an idle pool means that the task has ended,
    // well before its timeout of 60 seconds.
    QVERIFY(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10000));
    QCoreApplication::processEvents();  // the task's last posts find no callable
  }

 private:
  // Makes a path accept requests without answering, which holds a download open until the test
  // ends it.
  static void stallOn(FakeHttpServer& server, const QByteArray& path) {
    server.on(path, [](const FakeRequest&) {
      FakeResponse r;
      r.stall = true;
      return r;
    });
  }

  // Held by pointer so that init() can replace it; the folder must exist as long as the singleton
  // uses its path.
  std::unique_ptr<QTemporaryDir> cacheDir;
};

QTEST_GUILESS_MAIN(NetworkTest)
#include "NetworkTest.moc"
