// Hashing reads a file in pieces: a 4 GiB file goes through with little memory.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "UploadManager.h"

namespace {
long peakResidentKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}
}  // namespace

class UploadHashingTest : public QObject {
  Q_OBJECT

 private slots:
  void sparseFourGigabyteFileHashesInSmallMemory();
};

void UploadHashingTest::sparseFourGigabyteFileHashesInSmallMemory() {
  QTemporaryDir dir;
  QFile file(dir.filePath("huge.bin"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QVERIFY(file.resize(qint64(4) << 30));
  file.close();
  UploadManager manager;
  // Nothing listens there: the item gets past hashing and fails at its first request.
  manager.setApiBaseUrl("http://127.0.0.1:1");
  manager.addUploads({QUrl::fromLocalFile(file.fileName())});
  UploadItem* item = manager.queueModel()->getItem(0);
  QCOMPARE(item->fileSize(), qint64(4) << 30);
  QVERIFY(QTest::qWaitFor([item] { return item->status() == UploadItem::Failed; }, 300000));
  QVERIFY2(item->errorMessage().startsWith("uploadCheck Error: "), qPrintable(item->errorMessage()));
  const long peakKb = peakResidentKb();
  qInfo() << "peak resident memory (kB):" << peakKb;
  QVERIFY(peakKb > 0 && peakKb < 100 * 1024);
}

QTEST_MAIN(UploadHashingTest)
#include "UploadHashingTest.moc"
