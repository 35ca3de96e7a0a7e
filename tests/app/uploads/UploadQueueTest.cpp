// The upload queue: items announce their own changes, the model only insertions and resets.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "UploadManager.h"
#include "UploadQueueModel.h"

// Exercises the upload item, the queue model and the file type lookup directly, without starting
// an upload. Signal spies or connected lambdas are attached before the calls and their counts
// compared afterwards, so a setter that signals without a change is caught as well as one that
// stays silent. The model owns its items and hands out pointers to them; a status set through such
// a pointer is visible in data() at once, with no dataChanged from the model.
class UploadQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void itemSettersSignalOnlyOnChange();
  void apkInfoSignalsAllThreeOnAnyChange();
  void statusTexts();
  void modelRowsRolesAndBounds();
  void clearAnnouncesOnlyWhenThereIsSomething();
  void fileTypes_data();
  void fileTypes();
};

void UploadQueueTest::itemSettersSignalOnlyOnChange() {
  // The file does not exist: the name still comes from the path, and the size is 0.
  UploadItem item("/no/such/dir/missing.txt");
  QCOMPARE(item.fileName(), QString("missing.txt"));
  QCOMPARE(item.fileSize(), 0);
  QSignalSpy status(&item, &UploadItem::statusChanged), progress(&item, &UploadItem::progressChanged),
      error(&item, &UploadItem::errorMessageChanged);
  // These three values are the ones a new item starts with, so none of the setters may signal.
  item.setStatus(UploadItem::Waiting);
  item.setProgress(0);
  item.setErrorMessage(QString());
  QCOMPARE(status.size() + progress.size() + error.size(), 0);
  item.setStatus(UploadItem::Hashing);
  item.setProgress(40);
  item.setErrorMessage("x");
  // A repeat of the value set two lines above; the count for progress must stay at one.
  item.setProgress(40);
  QCOMPARE(status.size(), 1);
  QCOMPARE(progress.size(), 1);
  QCOMPARE(error.size(), 1);
}

void UploadQueueTest::apkInfoSignalsAllThreeOnAnyChange() {
  UploadItem item("a.apk");
  QStringList order;
  connect(&item, &UploadItem::packageNameChanged, [&] { order << "package"; });
  connect(&item, &UploadItem::versionNameChanged, [&] { order << "name"; });
  connect(&item, &UploadItem::versionCodeChanged, [&] { order << "code"; });
  item.setApkInfo("", "", "");
  QCOMPARE(order, QStringList());
  // Only the code changes, yet all three signals come, in the fixed order package, name, code.
  item.setApkInfo("", "", "7");
  QCOMPARE(order, (QStringList{"package", "name", "code"}));
  item.setApkInfo("", "", "7");
  QCOMPARE(order.size(), 3);
}

void UploadQueueTest::statusTexts() {
  UploadItem item("f");
  // The last entry casts 42, which is none of the listed states, and expects the fallback text.
  const QList<std::pair<UploadItem::Status, QString>> table = {
      {UploadItem::Waiting, "Waiting"},      {UploadItem::Hashing, "Calculating MD5..."},
      {UploadItem::Checking, "Checking file..."}, {UploadItem::Uploading, "Uploading..."},
      {UploadItem::Finishing, "Finalizing..."}, {UploadItem::Success, "Success"},
      {UploadItem::FastUploaded, "Fast Uploaded"}, {UploadItem::Failed, "Failed"},
      {UploadItem::Canceled, "Canceled"},    {UploadItem::Status(42), "Unknown"}};
  for (const auto& [status, text] : table) {
    item.setStatus(status);
    QCOMPARE(item.statusText(), text);
  }
}

void UploadQueueTest::modelRowsRolesAndBounds() {
  QTemporaryDir dir;
  QFile file(dir.filePath("seven.bin"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("1234567");
  file.close();
  UploadQueueModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.addUpload(file.fileName());
  QCOMPARE(inserted.size(), 1);
  QCOMPARE(model.rowCount(), 1);
  // A list has no levels below its rows, so a valid parent must report no children.
  QCOMPARE(model.rowCount(model.index(0)), 0);
  // Custom roles start above Qt::UserRole, which is 256: 257 is the first role and 265 the last.
  // The numbers 256 and 266 just outside must give invalid data.
  QCOMPARE(model.roleNames().value(257), QByteArray("fileName"));
  QCOMPARE(model.roleNames().value(265), QByteArray("versionCode"));
  const QModelIndex first = model.index(0);
  QCOMPARE(model.data(first, 257).toString(), QString("seven.bin"));
  QCOMPARE(model.data(first, 258).toLongLong(), 7);
  QVERIFY(!model.data(first, 256).isValid());
  QVERIFY(!model.data(first, 266).isValid());
  QVERIFY(!model.data(QModelIndex(), 257).isValid());
  QCOMPARE(model.getItem(-1), nullptr);
  QCOMPARE(model.getItem(1), nullptr);
  model.getItem(0)->setStatus(UploadItem::Failed);
  QCOMPARE(model.data(first, 259).toInt(), int(UploadItem::Failed));
  QCOMPARE(changed.size(), 0);
}

void UploadQueueTest::clearAnnouncesOnlyWhenThereIsSomething() {
  UploadQueueModel model;
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.clear();
  QCOMPARE(reset.size(), 0);
  model.addUpload("a");
  // A QPointer turns null when its object is destroyed. No event loop runs before the check, so
  // clear() has to delete the items directly and may not put it off.
  QPointer<UploadItem> item = model.getItem(0);
  model.clear();
  QCOMPARE(reset.size(), 1);
  QVERIFY(item.isNull());
  QCOMPARE(model.rowCount(), 0);
}

void UploadQueueTest::fileTypes_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("type");
  QTest::newRow("apk") << "game.APK" << 2;
  QTest::newRow("jpeg mixed case") << "PHOTO.JpEg" << 3;
  QTest::newRow("video") << "clip.3g2" << 6;
  // A name with two suffixes and one with none both end up as type 4.
  QTest::newRow("double suffix") << "archive.tar.gz" << 4;
  QTest::newRow("no dot") << "README" << 4;
}

void UploadQueueTest::fileTypes() {
  QFETCH(QString, name);
  QFETCH(int, type);
  QCOMPARE(UploadManager::getFileType(name), type);
}

QTEST_MAIN(UploadQueueTest)
#include "UploadQueueTest.moc"
