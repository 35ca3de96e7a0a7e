// The upload pipeline against the service emulator: fast upload, the full road with a signed
// put, shared credentials, credential refresh, cloud-space events and stalls.
#include <algorithm>

#include <QEventLoop>
#include <QFile>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "EmulatorProcess.h"
#include "UploadManager.h"

namespace {
// Sends files through an UploadManager and checks two things: the state each item ends in, and the
// requests the emulator has journalled. The emulator and a shell script that acts as the package
// tool are set up once; before each test row the faults and the journal are wiped and a new
// manager is made, so request counts start at zero. A test first places its faults or known files
// through control(), then adds uploads, then waits with the event loop running. The written files
// stay in one temporary directory for the whole run.
const QString kToken = QStringLiteral("fixture-token-10001");

// The JSON body of one journalled request.
QJsonObject bodyOf(const QJsonValue& entry) {
  // The journal holds the body as text, so it is parsed a second time here. Text that is not a
  // JSON object gives an empty object, and the comparisons in the tests then fail on missing
  // values.
  return QJsonDocument::fromJson(entry.toObject().value("body").toString().toUtf8()).object();
}

// The manager's debug lines while a test listens: where each item has got to.
QStringList captured;
// Qt takes a plain function pointer as message handler, which cannot carry a test object; hence
// the list at namespace level. While it is installed, messages are collected here and not printed.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }

// Canceled is not among the end states, so waiting on a cancelled item runs into the time-out.
bool finished(const UploadItem* item) {
  return item->status() == UploadItem::Success || item->status() == UploadItem::FastUploaded ||
         item->status() == UploadItem::Failed;
}
}  // namespace

class UploadPipelineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase() { emulator.stop(); }
  void init();

  void knownFileEndsAsFastUploadWithoutTransfer_data();
  void knownFileEndsAsFastUploadWithoutTransfer();
  void apkGoesTheWholeRoadToItsInstallTask();
  void filesRegisteredBeforeCredentialsShareOneFetch();
  void expiredTokenIsRefreshedOnceThenFails_data();
  void expiredTokenIsRefreshedOnceThenFails();
  void cloudSpaceFullReachesTheViews();
  void badLocationFailsTheWaitingAndIsAskedAgain();
  void objectKeyKeepsTheSuffix_data();
  void objectKeyKeepsTheSuffix();
  void clearedItemsAreForgottenMidWay();
  void stalledStepsFailTheirItemAfterTheTimeOut();

 private:
  QJsonDocument control(const QByteArray& verb, const QString& path, const QJsonValue& body = {});
  QJsonArray journal(const QString& query) { return control("GET", "/journal?" + query).array(); }
  void addFault(const QJsonObject& fault) { control("POST", "/faults", fault); }
  QString writeFile(const QString& name, const QByteArray& content);
  UploadManager* freshManager();
  UploadItem* itemAt(int row) { return manager->queueModel()->getItem(row); }
  bool waitAllFinished(int timeoutMs = 20000);

  EmulatorProcess emulator;
  QNetworkAccessManager network;
  QTemporaryDir files;
  std::unique_ptr<UploadManager> manager;
  int fileCounter = 0;
};

// Makes a request look synchronous: a local event loop runs until the reply has finished. The
// manager lives in the same thread, so its uploads go on during the call. A reply that is not JSON
// gives a null document, which journal() turns into an empty array.
QJsonDocument UploadPipelineTest::control(const QByteArray& verb, const QString& path, const QJsonValue& body) {
  QNetworkRequest request(QUrl(emulator.addresses().value("control").toString() + path));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  // The default argument is a null value and sends no bytes at all, as the GET and DELETE calls
  // need.
  const QByteArray data = body.isUndefined() || body.isNull()
                              ? QByteArray()
                              : (body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject())).toJson();
  QNetworkReply* reply = network.sendCustomRequest(request, verb, data);
  QEventLoop loop;
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  // This only schedules the deletion for a later turn of the event loop, so the reply can still be
  // read on the next line.
  reply->deleteLater();
  return QJsonDocument::fromJson(reply->readAll());
}

void UploadPipelineTest::initTestCase() {
  QVERIFY2(emulator.start(), qPrintable(emulator.errorString()));
  QVERIFY(files.isValid());
  // A stand-in package tool: prints badging for any package, hangs for names with "hang".
  const QString tool = files.filePath("aapt2");
  QFile script(tool);
  QVERIFY(script.open(QIODevice::WriteOnly));
  // The call is logged before anything else, so a hanging call leaves its line too. The exec puts
  // sleep in the shell's place: whoever kills the started process kills the sleeper itself and
  // leaves no child behind. A path that is no file in the current directory ends with an error and
  // exit code 1.
  script.write("#!/bin/sh\n"
               "echo \"$PWD|$1 $2 $3\" >> \"" + files.filePath("aapt2.calls").toUtf8() + "\"\n"
               "case \"$3\" in *hang*) exec sleep 600;; esac\n"
               "[ -f \"$3\" ] || { echo \"no file $3\" >&2; exit 1; }\n"
               "echo \"package: name='com.orvo.tiny' versionCode='42' versionName='1.2.3' "
               "platformBuildVersionName='14' compileSdkVersion='34'\"\n"
               "echo \"application-label:'Tiny'\"\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("ORVO_AAPT2", tool.toUtf8());
}

// A fault left from the row before could otherwise hit this row's requests, and the tests compare
// journal sizes with exact numbers.
void UploadPipelineTest::init() {
  control("DELETE", "/faults");
  control("DELETE", "/journal");
  manager.reset(freshManager());
}

// The caller owns the result; init() hands it to the unique_ptr, which deletes the manager of the
// previous row.
UploadManager* UploadPipelineTest::freshManager() {
  auto* m = new UploadManager;
  m->setUserId(10001);
  m->setApiBaseUrl(emulator.url("api", QString(), true).toString());
  m->setHeaders({{"token", kToken}, {"userId", "10001"}, {"terminalType", "win"}});
  return m;
}

// Each file gets a numbered folder of its own, so equal names cannot collide and the name reaches
// the manager exactly as given, which the suffix and key checks rely on. The QFile is closed on
// return, so the content is on disk when the caller gets the path. A failed open gives an empty
// string.
QString UploadPipelineTest::writeFile(const QString& name, const QByteArray& content) {
  const QString dir = files.filePath(QString::number(++fileCounter));
  QDir().mkpath(dir);
  QFile file(dir + "/" + name);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(content);
  return file.fileName();
}

// Looks at the rows afresh on each poll, with events processed in between. An empty queue counts
// as finished at once, so uploads have to be added before the call.
bool UploadPipelineTest::waitAllFinished(int timeoutMs) {
  return QTest::qWaitFor(
      [this] {
        for (int row = 0; row < manager->queueModel()->rowCount(); ++row)
          if (!finished(itemAt(row))) return false;
        return true;
      },
      timeoutMs);
}

void UploadPipelineTest::knownFileEndsAsFastUploadWithoutTransfer_data() {
  QTest::addColumn<QString>("padCode");
  QTest::addColumn<QString>("status");
  // Both rows skip the transfer; only the text differs. Without a pad code the item reads
  // "Success", with one it reads "Fast Uploaded".
  QTest::newRow("to the cloud space") << QString() << QString("Success");
  QTest::newRow("installed on a phone") << QString("PAD-1") << QString("Fast Uploaded");
}

void UploadPipelineTest::knownFileEndsAsFastUploadWithoutTransfer() {
  QFETCH(QString, padCode);
  QFETCH(QString, status);
  const QByteArray content = "already stored on the service";
  const QString md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
  // The emulator must know this MD5 before the file is added, or the check would find nothing and
  // a normal transfer would follow.
  control("PUT", "/state/uploads/known",
          QJsonObject{{"md5", md5}, {"fileId", 5150}, {"downloadUrl", "http://127.0.0.1/cloud/known.png"}});
  manager->addUploads({QUrl::fromLocalFile(writeFile("known.png", content)), QUrl("https://example.invalid/x.png")},
                      padCode, padCode.isEmpty() ? QString() : QString("777"));
  QCOMPARE(manager->queueModel()->rowCount(), 1);  // the remote URL is skipped
  QVERIFY(waitAllFinished());
  QCOMPARE(itemAt(0)->statusText(), status);
  // Progress counts transferred bytes, and here none are: it stays at 0 although the item has
  // succeeded. The two empty journals below confirm that there was neither a put nor a
  // registration.
  QCOMPARE(itemAt(0)->progress(), 0);
  QCOMPARE(journal("kind=oss").size(), 0);
  QCOMPARE(journal("path=/cloudFile/init").size(), 0);
  const QJsonArray checks = journal("path=/cloudFile/uploadCheck");
  QCOMPARE(checks.size(), 1);
  const QJsonObject sent = bodyOf(checks[0])["fileItems"][0].toObject();
  QCOMPARE(sent["fileMd5"].toString(), md5);
  QCOMPARE(sent["fileType"].toInt(), 3);
  QCOMPARE(sent["fileLength"].toInt(), content.size());
}

void UploadPipelineTest::apkGoesTheWholeRoadToItsInstallTask() {
  // The leading dash and the space are deliberate input: passed bare, the name could be read as an
  // option or split into two arguments.
  const QString path = writeFile("-tiny app.apk", "not really a package, the stand-in tool reads it");
  manager->addUploads({QUrl::fromLocalFile(path)}, "PAD-1", "777");
  QVERIFY(waitAllFinished());
  UploadItem* item = itemAt(0);
  QCOMPARE(item->errorMessage(), QString());
  QCOMPARE(item->statusText(), QString("Success"));  // transferred, so not "Fast Uploaded"
  QCOMPARE(item->progress(), 100);
  QCOMPARE(item->packageName(), QString("com.orvo.tiny"));
  QCOMPARE(item->versionCode(), QString("42"));

  QFile calls(files.filePath("aapt2.calls"));
  QVERIFY(calls.open(QIODevice::ReadOnly));
  // The script logs its working directory, a bar and three arguments. The tool must therefore run
  // in the file's own folder and get the name with "./" in front, which keeps the dash from
  // starting an argument.
  QVERIFY(calls.readAll().contains(QFileInfo(path).absolutePath().toUtf8() + "|dump badging ./-tiny app.apk"));

  const QJsonObject init = bodyOf(journal("path=/cloudFile/init")[0]);
  // apkInfo is a string that itself contains JSON, so it needs a parse of its own after the
  // body's.
  const QJsonObject apkInfo = QJsonDocument::fromJson(init["apkInfo"].toString().toUtf8()).object();
  QCOMPARE(apkInfo["versionCode"].toString(), QString("42"));  // a string, as the tool printed it
  QCOMPARE(apkInfo["name"].toString(), QString("Tiny"));
  QCOMPARE(apkInfo["packagePath"].toString(), QString("-tiny app.apk"));
  QCOMPARE(init["userId"].toInt(), 10001);
  QCOMPARE(init["operType"].toInt(), 2);

  const QJsonArray puts = journal("kind=oss");
  QCOMPARE(puts.size(), 1);
  QVERIFY(puts[0]["accepted"].toBool());
  const QString key = puts[0]["key"].toString();
  // The key has to be 32 lower-case hex digits plus the suffix; nothing of the original file name
  // may show up in it.
  QVERIFY2(QRegularExpression("^userFile/[0-9a-f]{32}\\.apk$").match(key).hasMatch(), qPrintable(key));

  // The finishing request must name the very key that was put. Its fileId is compared below with
  // the one in the install task, which ties the three steps to one file.
  const QJsonObject finish = bodyOf(journal("path=/padTask/updateCloudFileFinish")[0]);
  QCOMPARE(finish["filePath"].toString(), key);
  QVERIFY(finish["fileId"].toInteger() > 0);

  const QJsonObject task = bodyOf(journal("path=/padTask/addPadTaskByJiGuang")[0])["taskList"][0].toObject();
  QCOMPARE(task["taskType"].toInt(), 10000);
  QCOMPARE(task["padCode"].toString(), QString("PAD-1"));
  QCOMPARE(task["equipmentId"].toString(), QString("777"));
  // taskContent is again JSON inside a string. For a transferred file the task carries the file id
  // and an empty download URL.
  const QJsonObject content = QJsonDocument::fromJson(task["taskContent"].toString().toUtf8()).object();
  QCOMPARE(content["fileId"].toInteger(), finish["fileId"].toInteger());
  QCOMPARE(content["downloadUrl"].toString(), QString());
  QCOMPARE(content["fileType"].toInt(), 2);
}

void UploadPipelineTest::filesRegisteredBeforeCredentialsShareOneFetch() {
  QList<QUrl> urls;
  // Length and letter both change with i, from 1000 times 'a' to 1009 times 'j', so the ten files
  // have ten different MD5s and each needs its own transfer.
  for (int i = 0; i < 10; ++i)
    urls << QUrl::fromLocalFile(writeFile(QString("clip%1.mp4").arg(i), QByteArray(1000 + i, char('a' + i))));
  // The spy has to be attached before the files are added, since it counts only signals sent after
  // its creation.
  QSignalSpy videos(manager.get(), &UploadManager::cloudVideoReady);
  manager->addUploads(urls);
  QVERIFY(waitAllFinished());
  for (int row = 0; row < 10; ++row) QCOMPARE(itemAt(row)->status(), UploadItem::Success);
  // Ten items need the location and the credentials, yet each is asked for once: items that arrive
  // while a request is out wait for its answer.
  QCOMPARE(journal("path=/oss/getOssInfo").size(), 1);
  QCOMPARE(journal("path=/oss/getsts").size(), 1);
  const QJsonArray puts = journal("kind=oss");
  QCOMPARE(puts.size(), 10);
  QSet<QString> keys;
  for (const QJsonValue& put : puts) keys.insert(put["key"].toString());
  QCOMPARE(keys.size(), 10);
  QCOMPARE(videos.size(), 10);
}

void UploadPipelineTest::expiredTokenIsRefreshedOnceThenFails_data() {
  QTest::addColumn<int>("refusals");
  QTest::addColumn<QString>("error");
  // One refusal is cured by new credentials and leaves no error; a second one in a row ends the
  // item with the store's own code and message.
  QTest::newRow("once") << 1 << QString();
  QTest::newRow("twice") << 2 << QString("OSS PutObject Error: SecurityTokenExpired: The security token expired.");
}

void UploadPipelineTest::expiredTokenIsRefreshedOnceThenFails() {
  QFETCH(int, refusals);
  QFETCH(QString, error);
  // The fault answers as many puts as the row says, then the store works normally again.
  addFault({{"service", "objectStorage"}, {"pathPrefix", "/orvo-files/userFile/"}, {"times", refusals},
            {"action", "body"}, {"status", 403}, {"contentType", "application/xml"},
            {"body", "<Error><Code>SecurityTokenExpired</Code><Message>The security token expired.</Message></Error>"}});
  // The number in the text gives the two rows different MD5s, so the second file cannot pass for
  // the one stored by the first row.
  manager->addUploads({QUrl::fromLocalFile(writeFile("notes.txt", "a page of notes, refused " + QByteArray::number(refusals)))});
  QVERIFY(waitAllFinished());
  QCOMPARE(itemAt(0)->errorMessage(), error);
  QCOMPARE(itemAt(0)->status(), error.isEmpty() ? UploadItem::Success : UploadItem::Failed);
  // Two in both rows: the first fetch and one refresh. With two refusals the item fails instead of
  // fetching a third time. The storage location is kept throughout, so it is asked for once.
  QCOMPARE(journal("path=/oss/getsts").size(), 2);
  QCOMPARE(journal("path=/oss/getOssInfo").size(), 1);
}

void UploadPipelineTest::cloudSpaceFullReachesTheViews() {
  // This fault has no count, unlike most others here, because it has to meet both uploads below.
  addFault({{"path", "/cloudFile/uploadCheck"}, {"action", "code"}, {"code", 1026}, {"msg", "云空间不足"}});
  QSignalSpy events(manager.get(), &UploadManager::eventUploadUpdate);
  manager->addUploads({QUrl::fromLocalFile(writeFile("a.bin", "x"))}, "PAD-9", "9");
  manager->addUploads({QUrl::fromLocalFile(writeFile("b.bin", "y"))});
  QVERIFY(waitAllFinished());
  QCOMPARE(itemAt(0)->errorMessage(), QString("uploadCheck Error: 云空间不足"));
  QCOMPARE(itemAt(1)->status(), UploadItem::Failed);
  // One event for each refused item, even though the cause is the same for both.
  QCOMPARE(events.size(), 2);
  const QVariantMap first = events[0][0].toMap();
  const QVariantMap second = events[1][0].toMap();
  QCOMPARE(first.value("code").toInt(), 1026);
  QCOMPARE(first.value("msg").toString(), QString("云空间不足"));
  // The two uploads run side by side, so either event may come first; the pad codes are sorted
  // before they are compared.
  QStringList pads{first.value("padCode").toString(), second.value("padCode").toString()};
  pads.sort();
  QCOMPARE(pads, (QStringList{"", "PAD-9"}));  // the item without an install target sends an empty one
}

void UploadPipelineTest::stalledStepsFailTheirItemAfterTheTimeOut() {
  // Only one registration goes unanswered, and it must be the one of stall.bin.
  addFault({{"path", "/cloudFile/init"}, {"action", "noAnswer"}, {"times", 1}});
  manager->addUploads({QUrl::fromLocalFile(writeFile("stall.bin", "registration never answers"))});
  manager->addUploads({QUrl::fromLocalFile(writeFile("hang.apk", "the tool hangs"))});
  // Wait until stall.bin has used up the fault before fine.bin is added; otherwise fine.bin might
  // take it. The package cannot interfere, as it is still held up in its tool and has not reached
  // registration.
  QVERIFY(QTest::qWaitFor([this] { return journal("path=/cloudFile/init").size() == 1; }, 20000));
  manager->addUploads({QUrl::fromLocalFile(writeFile("fine.bin", "goes on"))});
  // The third file finishes while the first two hang, so a stalled item must not block the queue.
  QVERIFY(QTest::qWaitFor([this] { return finished(itemAt(2)); }, 20000));
  QCOMPARE(itemAt(2)->status(), UploadItem::Success);
  // The default of 20 seconds is replaced by 90 to leave room for the manager's own time-outs to
  // expire.
  QVERIFY(waitAllFinished(90000));
  QVERIFY2(itemAt(0)->errorMessage().startsWith("init Error: "), qPrintable(itemAt(0)->errorMessage()));
  QVERIFY2(itemAt(1)->errorMessage().startsWith("Parsing Error: aapt process timed out for file: "),
           qPrintable(itemAt(1)->errorMessage()));
}

void UploadPipelineTest::badLocationFailsTheWaitingAndIsAskedAgain() {
  // The bad location is held back until both files wait for it: on a loaded
  // machine the second could otherwise come after the reply and ask again.
  addFault({{"path", "/oss/getOssInfo"}, {"times", 1}, {"action", "body"}, {"contentType", "application/json"},
            {"gate", "location"}, {"body", R"({"code":200,"msg":"success","data":{"endpoint":"http://127.0.0.1:1"}})"}});
  // Lines from an earlier capture could satisfy the search below before anything has happened.
  captured.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
  manager->addUploads({QUrl::fromLocalFile(writeFile("one.bin", "first of two")),
                       QUrl::fromLocalFile(writeFile("two.bin", "second of two"))});
  // Registered (its file id received), an item waits for the location.
  const auto registered = [](const QString& name) {
    // QDebug prints a QString in quotes, so the line has to end with the quoted name; the quotes
    // also keep a longer name with the same ending from matching.
    return std::any_of(captured.cbegin(), captured.cend(), [&](const QString& line) {
      return line.startsWith("Received fileId:") && line.endsWith("\"" + name + "\"");
    });
  };
  // The result is kept and checked only further down. A failing QVERIFY returns at once, which
  // would leave the message handler installed and the gate closed.
  const bool bothWaiting = QTest::qWaitFor([&] { return registered("one.bin") && registered("two.bin"); }, 60000);
  qInstallMessageHandler(previous);
  control("POST", "/faults/gates/location");
  QVERIFY2(bothWaiting, "the two files were never both registered and waiting for the storage location");
  // Both items were waiting when the answer came, so one request served them, and its bad answer
  // fails both with the same message.
  QCOMPARE(journal("path=/oss/getOssInfo").size(), 1);
  QVERIFY(waitAllFinished());
  for (int row = 0; row < 2; ++row)
    QCOMPARE(itemAt(row)->errorMessage(), QString("GetOssInfo Error: Invalid OSS info response"));
  // A bad answer must not be kept as the location. The fault is spent after one use, so the new
  // file asks again, gets a usable answer and brings the count to two.
  manager->addUploads({QUrl::fromLocalFile(writeFile("three.bin", "after the bad reply"))});
  QVERIFY(waitAllFinished());
  QCOMPARE(itemAt(2)->status(), UploadItem::Success);
  QCOMPARE(journal("path=/oss/getOssInfo").size(), 2);
}

void UploadPipelineTest::objectKeyKeepsTheSuffix_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("suffix");
  QTest::newRow("non-ASCII name") << QString("café clip.mp4") << QString(".mp4");
  QTest::newRow("case kept") << QString("Photo.JpEg") << QString(".JpEg");
  QTest::newRow("suffix needing escapes") << QString("odd.t x#t") << QString(".t x#t");
  // A name without a dot still gets one: its key is 32 hex digits and a bare dot at the end.
  QTest::newRow("no suffix") << QString("README") << QString(".");
}

// The key goes percent-encoded into the URL and the signed resource; the store checks both.
void UploadPipelineTest::objectKeyKeepsTheSuffix() {
  QFETCH(QString, name);
  QFETCH(QString, suffix);
  // The name is part of the content, so each row uploads a file with an MD5 of its own and gets a
  // real transfer.
  manager->addUploads({QUrl::fromLocalFile(writeFile(name, name.toUtf8() + " content"))});
  QVERIFY(waitAllFinished());
  QCOMPARE(itemAt(0)->errorMessage(), QString());
  const QJsonArray puts = journal("kind=oss");
  QCOMPARE(puts.size(), 1);
  const QString key = puts[0]["key"].toString();
  // The length rules out anything between the digits and the suffix: 9 characters for "userFile/",
  // 32 digits and the suffix, which makes 45 for ".mp4".
  QVERIFY2(key.startsWith("userFile/") && key.endsWith(suffix) && key.size() == 9 + 32 + suffix.size(),
           qPrintable(key));
}

void UploadPipelineTest::clearedItemsAreForgottenMidWay() {
  // Registration is held back, so the items are cleared while requests are out.
  addFault({{"path", "/cloudFile/init"}, {"delayMs", 5000}, {"times", 3}});
  QList<QUrl> urls;
  // Lengths of 10, 11 and 12 bytes keep the MD5s apart, so all three files go to registration.
  for (int i = 0; i < 3; ++i) urls << QUrl::fromLocalFile(writeFile(QString("gone%1.bin").arg(i), QByteArray(10 + i, 'g')));
  manager->addUploads(urls);
  // Clearing earlier could catch an item before its request is out, and the case of a late reply
  // would not be exercised.
  QVERIFY(QTest::qWaitFor([this] { return journal("path=/cloudFile/init").size() == 3; }, 20000));
  manager->queueModel()->clear();
  // The three delayed answers are already taken by the cleared items, so this file registers
  // without delay and overtakes their replies.
  manager->addUploads({QUrl::fromLocalFile(writeFile("after.bin", "queued after the clear"))});
  QCOMPARE(manager->queueModel()->rowCount(), 1);
  QVERIFY(waitAllFinished());
  QCOMPARE(itemAt(0)->status(), UploadItem::Success);
  // The cleared items' late replies went nowhere: only the new file was transferred.
  QVERIFY(QTest::qWaitFor([this] { return journal("path=/cloudFile/init").size() == 4; }, 20000));
  QCOMPARE(journal("kind=oss").size(), 1);
}

QTEST_MAIN(UploadPipelineTest)
#include "UploadPipelineTest.moc"
