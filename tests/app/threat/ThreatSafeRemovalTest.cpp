// Safe removal over temporary trees: refused targets, links never followed (also when swapped in
// during a removal), confirmed digests, undeletable entries and payload directories made again.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdio.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "ThreatGuardRules.h"
#include "ThreatGuardStatus.h"

using Status = ThreatGuardStatus;
using Result = ThreatGuardStatus::Result;

namespace {
// Runs the removal functions of ThreatGuardStatus and the directory rules of ThreatGuardRules on
// real files in a temporary tree. A test builds its tree with the helpers here, passes the
// program's folder as the one to protect, and then checks both the returned Result and what is
// left on disk. Undeletable forces deletions to fail for as long as it lives, so its scope has to
// enclose the removal under test. It and the exchange of names in the link test use Linux system
// calls.
void write(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // On failure QVERIFY leaves just this helper: the test is marked as failed, but its remaining
  // lines still run.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QString sha256(const QByteArray& content) {
  return QString(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// Files that this process cannot delete: immutable for root, in a read-only folder otherwise.
class Undeletable {
 public:
  // An early return leaves ok false, possibly with some files already locked. The object is still
  // fully constructed, so its destructor runs and releases them.
  Undeletable(const QString& folder, const QStringList& files) : folder(folder), files(files) {
    // Root ignores permission bits, so it needs the immutable flag. Other users normally may not
    // set that flag, but deleting a file needs write permission on its folder, and taking that
    // away is enough.
    if (::geteuid() == 0) {
      for (const QString& file : files)
        if (!setImmutable(file, true)) return;
    } else if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner)) {
      return;
    }
    ok = true;
  }
  // The lock has to go before the temporary folder is deleted, or the locked files would be left
  // behind.
  ~Undeletable() {
    if (::geteuid() == 0) {
      for (const QString& file : files) setImmutable(file, false);
    } else {
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  }
  bool ok = false;

 private:
  static bool setImmutable(const QString& file, bool on) {
    // Read access is enough to change the flags, and it is what makes unlocking possible: an
    // immutable file cannot be opened for writing.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Just the immutable bit changes; the other flags read above are written back as they were.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // If reading the flags failed, nothing is written, since flags would then not hold the file's
    // real values.
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  QString folder;
  QStringList files;
};
}  // namespace

// Declares the tests and the two things they share: the temporary tree, and the program's folder
// inside it that no removal may touch.
class ThreatSafeRemovalTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init before each test function and again for each data row, so nothing left by
  // one row reaches the next. Replacing root deletes the previous tree.
  void init() {
    root = std::make_unique<QTemporaryDir>();
    // The program's folder sits one level down, so that "app" can serve as an ancestor that must
    // be refused.
    app = root->filePath("app/Orvocloud");
    QDir().mkpath(app);
  }
  void anAbsentTargetIsAlreadyRemoved();
  void unsafeTargetsAreRefused_data();
  void unsafeTargetsAreRefused();
  void aLinkedParentOrALinkIsRefused();
  void aTreeIsRemovedAndAKeptPathStays();
  void aLinkInsideTheTreeIsNotFollowed();
  void aLinkSwappedInDuringRemovalRemovesNothingOutside();
  void tenUndeletableFilesAreCountedAndEightListed();
  void aVerifiedFileGoesOnlyWithItsDigest_data();
  void aVerifiedFileGoesOnlyWithItsDigest();
  void inspectionAndListing();
  void aDirectoryMadeAgainIsRefusedAndPruned();
  void theServiceDirectoryGoesInTwoPasses();
  void payloadDirectoriesAndEntrypoints();

 private:
  QString path(const QString& relative) const { return root->filePath(relative); }
  std::unique_ptr<QTemporaryDir> root;
  QString app;
};

void ThreatSafeRemovalTest::anAbsentTargetIsAlreadyRemoved() {
  // Even the parents are missing here. Absence counts as success, because the wanted state is
  // already reached.
  const Result result = Status::removeFileOrTree(path("none/at/all"), app, {});
  QVERIFY(result.ok);
  QCOMPARE(result.status, QString("absent"));
}

void ThreatSafeRemovalTest::unsafeTargetsAreRefused_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("the program's folder") << "app/Orvocloud";
  QTest::newRow("an ancestor") << "app";
  // Refused although a case-sensitive file system has nothing under this spelling: the comparison
  // ignores case, "." and the final slash.
  QTest::newRow("the same, other spelling") << "APP/./orvocloud/";
  QTest::newRow("root") << "/";
  QTest::newRow("relative") << "relative/path";
  QTest::newRow("empty") << "";
}

void ThreatSafeRemovalTest::unsafeTargetsAreRefused() {
  QFETCH(QString, target);
  write(app + "/bin/Orvocloud");
  const bool absolute = target.startsWith('/');
  // The root, relative and empty targets go in unchanged, since joining them to the temporary
  // folder would turn them into ordinary absolute paths. The others are placed inside the tree.
  const QString full = target.isEmpty() || target.startsWith("relative") || absolute ? target : path(target);
  // The check alone and the removal itself must refuse with the same code and text.
  for (const Result& result : {Status::validateRemoval(full, app, true), Status::removeFileOrTree(full, app, {})}) {
    QCOMPARE(result.code, QString("unsafe_target"));
    QCOMPARE(result.message, QString("Refused a relative, root, or application-owning target"));
  }
  QVERIFY(!ThreatGuardRules::safeRemovalTarget(full, app));
  QVERIFY(QFile::exists(app + "/bin/Orvocloud"));
}

void ThreatSafeRemovalTest::aLinkedParentOrALinkIsRefused() {
  write(path("real/payload/a.dll"));
  QVERIFY(QFile::link(path("real"), path("linked")));
  const Result below = Status::removeFileOrTree(path("linked/payload"), app, {});
  QCOMPARE(below.code, QString("reparse_point"));
  QCOMPARE(below.message, QString("Refused to follow a symbolic link"));
  // The reported path is the component that is a link, not the target below it.
  QCOMPARE(below.path, path("linked"));
  const Result itself = Status::removeFileOrTree(path("linked"), app, {});
  // A link named as the target is refused too, not unlinked, as the next line confirms.
  QCOMPARE(itself.code, QString("reparse_point"));
  QVERIFY(QFileInfo(path("linked")).isSymLink());
  QVERIFY(QFile::exists(path("real/payload/a.dll")));
  QVERIFY(ThreatGuardRules::hasReparseComponent(path("linked/payload/a.dll")));
  QVERIFY(!ThreatGuardRules::safeRemovalTarget(path("linked/payload"), app));
  // The same folder under its real name is accepted, so it was the link that caused the refusals
  // above.
  QVERIFY(ThreatGuardRules::safeRemovalTree(path("real"), app));
}

void ThreatSafeRemovalTest::aTreeIsRemovedAndAKeptPathStays() {
  for (const char* file : {"t/a", "t/b/c", "t/b/d/e", "t/.hidden"}) write(path(file));
  // The kept path is spelled with a capital T and still protects t/b/d/e. Its folders b and d stay
  // because they hold it, while a, b/c and .hidden go.
  const Result kept = Status::removeFileOrTree(path("t"), app, path("T/b/d/e"));
  QVERIFY(kept.ok);
  // "succeeded" is the status when something was kept; once the target itself is gone the status
  // is "removed".
  QCOMPARE(kept.status, QString("succeeded"));
  // Without QDir::Hidden a leftover .hidden would not show up in this list.
  QCOMPARE(QDir(path("t")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"b"}));
  QVERIFY(QFile::exists(path("t/b/d/e")));
  const Result all = Status::removeFileOrTree(path("t"), app, {});
  QVERIFY(all.ok);
  QCOMPARE(all.status, QString("removed"));
  QVERIFY(!QFileInfo::exists(path("t")));
}

void ThreatSafeRemovalTest::aLinkInsideTheTreeIsNotFollowed() {
  write(path("outside/keep.txt"));
  write(path("t/a"));
  QVERIFY(QFile::link(path("outside"), path("t/link")));
  QCOMPARE(Status::validateRemoval(path("t"), app, true).code, QString("reparse_point"));
  QVERIFY(!ThreatGuardRules::safeRemovalTree(path("t"), app));
  // The removal works around the link: t/a is deleted, the link stays and counts as the one
  // failure. A failed result can therefore leave a tree partly removed.
  const Result result = Status::removeFileOrTree(path("t"), app, {});
  QCOMPARE(result.code, QString("reparse_point"));
  QCOMPARE(result.path, path("t/link"));
  QCOMPARE(result.failureCount, 1);
  QVERIFY(QFile::exists(path("outside/keep.txt")));
  QVERIFY(QFileInfo(path("t/link")).isSymLink());
  QVERIFY(!QFile::exists(path("t/a")));
}

void ThreatSafeRemovalTest::aLinkSwappedInDuringRemovalRemovesNothingOutside() {
  const QStringList outsideFiles = {"outside/1", "outside/2", "outside/deep/3"};
  for (const QString& file : outsideFiles) write(path(file));
  const QByteArray sub = QFile::encodeName(path("t/sub"));
  const QByteArray link = QFile::encodeName(path("link"));
  // A helper keeps exchanging a folder of the tree with a link to the outside folder, so the
  // folder's name points now at the one, now at the other, while the removal runs.
  for (int round = 0; round < 200; ++round) {
    // The previous round removed the whole tree; write creates t/sub again along with its files.
    for (int i = 0; i < 4; ++i) write(path(QString("t/sub/f%1").arg(i)));
    QVERIFY(QFile::link(path("outside"), path("link")));
    std::atomic<bool> stop{false};
    std::atomic<int> exchanges{0};
    // RENAME_EXCHANGE swaps both names in one step, so the swap itself never leaves a name
    // missing. Once the removal has deleted one of them the call fails, is not counted, and the
    // loop runs on until stop is set.
    std::thread swapper([&] {
      while (!stop)
        if (::renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0) ++exchanges;
    });
    while (exchanges < 2 && !stop) std::this_thread::yield();
    // At least two exchanges have succeeded by now, so the swapper is known to be at work. The
    // result is ignored because it depends on timing; what counts is that the outside files
    // survive.
    Status::removeFileOrTree(path("t"), app, {});
    stop = true;
    // Joining comes before the checks, so the tree no longer changes under them, and before
    // QVERIFY2 can return, because destroying a running std::thread ends the program.
    swapper.join();
    for (const QString& file : outsideFiles) QVERIFY2(QFile::exists(path(file)), qPrintable(file));
    // Either name may now hold the link or the folder. Links are unlinked first, since a recursive
    // removal through one could empty the outside folder, and the next round needs the name "link"
    // free.
    for (const char* left : {"t/sub", "link"}) {
      if (QFileInfo(path(left)).isSymLink())
        QFile::remove(path(left));
      else
        QDir(path(left)).removeRecursively();
    }
    QDir(path("t")).removeRecursively();
  }
}

void ThreatSafeRemovalTest::tenUndeletableFilesAreCountedAndEightListed() {
  QStringList files;
  for (int i = 0; i < 10; ++i) {
    files << path(QString("t/locked/f%1").arg(i));
    write(files.last());
  }
  write(path("t/free"));
  Result result;
  {
    // The inner block ends the lock before the checks below, and also when QSKIP returns from
    // inside it.
    Undeletable locked(path("t/locked"), files);
    if (!locked.ok) QSKIP("this file system cannot make files undeletable");
    result = Status::removeFileOrTree(path("t"), app, {});
  }
  QVERIFY(!result.ok);
  QCOMPARE(result.code, QString("qt_remove_failed"));
  // Ten is the number of locked files. The folders t and t/locked, which had to stay because they
  // are not empty, are not counted as failures of their own.
  QCOMPARE(result.failureCount, 10);
  QCOMPARE(result.failures.size(), 8);
  QVERIFY(result.nativeCode != 0);
  const QJsonObject entry = result.failures[0].toObject();
  QCOMPARE(entry.keys(), QStringList({"error_code", "error_message", "failed_path", "native_code", "text_truncated"}));
  // The order in which entries are visited is not fixed, so the first failure may be any of the
  // ten.
  QVERIFY(files.contains(entry["failed_path"].toString()));
  QVERIFY(!QFile::exists(path("t/free")));  // the rest went on
  QVERIFY(QFile::exists(files[0]));
  const QVariantMap fields = Status::reportFields("delete", "remove", result, "", 1, path("t"), 0, {});
  const QJsonObject details = QJsonDocument::fromJson(fields["str5"].toString().toUtf8()).object();
  QCOMPARE(details["failure_count"].toInt(), 10);
  QCOMPARE(details["failures_truncated"].toBool(), true);
}

void ThreatSafeRemovalTest::aVerifiedFileGoesOnlyWithItsDigest_data() {
  QTest::addColumn<QByteArray>("onDisk");
  QTest::addColumn<QString>("digest");
  QTest::addColumn<QString>("code");
  QTest::addColumn<bool>("kept");
  const QByteArray content = "injected library";
  QTest::newRow("right digest, upper case") << content << sha256(content).toUpper() << "" << false;
  // The changed content has the same length as the original, so a comparison of sizes would not
  // notice it.
  QTest::newRow("one byte changed") << QByteArray("injected librarz") << sha256(content) << "hash_changed" << true;
  // The content on disk is right, but 63 digits are no full SHA-256 digest, so the file stays.
  QTest::newRow("no confirmed digest") << content << sha256(content).left(63) << "hash_unconfirmed" << true;
}

void ThreatSafeRemovalTest::aVerifiedFileGoesOnlyWithItsDigest() {
  QFETCH(QByteArray, onDisk);
  QFETCH(QString, digest);
  QFETCH(QString, code);
  write(path("p/zlib1.dll"), onDisk);
  const Result result = Status::removeVerifiedFile(path("p/zlib1.dll"), app, digest);
  QCOMPARE(result.code, code);
  QCOMPARE(result.ok, code.isEmpty());
  QTEST(QFile::exists(path("p/zlib1.dll")), "kept");
  QDir().mkpath(path("p/dir.dll"));
  // The digest passed is well-formed, so the refusal is due to the target being a directory.
  QCOMPARE(Status::removeVerifiedFile(path("p/dir.dll"), app, sha256("x")).code, QString("target_type_changed"));
}

void ThreatSafeRemovalTest::inspectionAndListing() {
  QCOMPARE(Status::inspectPath("relative").result.code, QString("invalid_path"));
  QCOMPARE(Status::inspectPath("relative").presence, 2);
  write(path("d/f"));
  QCOMPARE(Status::inspectPath(path("d")).presence, 1);
  QVERIFY(Status::inspectPath(path("d")).isDirectory);
  QCOMPARE(Status::inspectPath(path("gone")).result.status, QString("absent"));
  // The old entry must be cleared even when the folder is absent, or a caller could act on names
  // from an earlier listing.
  QStringList entries{"stale"};
  QCOMPARE(Status::listDirectory(path("gone"), entries).status, QString("absent"));
  QVERIFY(entries.isEmpty());
  QCOMPARE(Status::listDirectory(path("d/f"), entries).code, QString("not_directory"));
  QVERIFY(Status::listDirectory(path("d"), entries).ok);
  // Entries come back as full paths, not bare names.
  QCOMPARE(entries, QStringList({path("d/f")}));
}

void ThreatSafeRemovalTest::aDirectoryMadeAgainIsRefusedAndPruned() {
  ThreatGuardRules::DirectoryCleanupRetries retries;
  write(path("ProgramData/vscpyhost/pyhost.exe"));
  const QString payload = path("ProgramData/vscpyhost");
  QVERIFY(retries.remember(payload));
  QVERIFY(retries.contains(payload));
  // The folder is deleted and made again under the same path with the same file name. A match by
  // path would accept it, so the refusal below shows that the remembered identity is what counts.
  QVERIFY(QDir(payload).removeRecursively());
  write(payload + "/pyhost.exe");
  const Result result = retries.removeDetailed(payload, app);
  QCOMPARE(result.code, QString("directory_identity_changed"));
  QCOMPARE(result.message, QString("Directory identity is unavailable or no longer matches the confirmed payload"));
  QVERIFY(QFile::exists(payload + "/pyhost.exe"));
  // Pruning drops the entry whose directory no longer matches, which clears the way for
  // remembering the new one.
  retries.prune();
  QVERIFY(!retries.contains(payload));
  QVERIFY(retries.remember(payload));  // the new one can be confirmed again
  QVERIFY(retries.remove(payload, app));
  QVERIFY(!QFileInfo::exists(payload));
  // A successful removal also forgets the directory.
  QVERIFY(!retries.contains(payload));
  QVERIFY(!retries.remember(payload));  // nothing there
}

void ThreatSafeRemovalTest::theServiceDirectoryGoesInTwoPasses() {
  const QString payload = path("ProgramData/Python3717");
  const QString service = payload + "/native/dwagsvc.exe";
  write(service);
  write(payload + "/lib/site.py");
  write(payload + "/python.exe");
  ThreatGuardRules::DirectoryCleanupRetries retries;
  QVERIFY(retries.remember(payload));
  Result result;
  {
    // Locking the service's file makes the first pass fail at that file, as a program still in use
    // could.
    Undeletable running(payload + "/native", {service});
    if (!running.ok) QSKIP("this file system cannot make files undeletable");
    result = retries.removeDetailed(payload, app);
  }
  QVERIFY(!result.ok);
  QCOMPARE(result.path, service);
  // The first pass already cleared lib and python.exe; native remains because it holds the locked
  // file.
  QCOMPARE(QDir(payload).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"native"}));
  // A failed pass keeps the entry, which the second pass depends on.
  QVERIFY(retries.contains(payload));
  // Without its service the folder is still confirmed, because it is remembered.
  QVERIFY(QFile::remove(service));
  QCOMPARE(ThreatGuardRules::confirmedPayloadDirectories({payload}, retries), QStringList({payload}));
  // With empty retries the same folder is not confirmed, because the service file that identified
  // it is gone. The remembered entry is the only remaining proof.
  QCOMPARE(ThreatGuardRules::confirmedPayloadDirectories({payload}, {}), QStringList());
  QVERIFY(retries.remove(payload, app));
  QVERIFY(!QFileInfo::exists(payload));
}

void ThreatSafeRemovalTest::payloadDirectoriesAndEntrypoints() {
  write(path("a/LenovoEsshRuby/dllhost.exe"));
  write(path("a/file"));
  QVERIFY(QFile::link(path("a/LenovoEsshRuby"), path("a/linked")));
  const QStringList candidates = {path("a/LenovoEsshRuby"), path("a/file"), path("a/linked"), path("a/missing")};
  // The plain file, the link and the missing path are dropped. The link is left out even though it
  // leads to the folder that is confirmed.
  QCOMPARE(ThreatGuardRules::confirmedPayloadDirectories(candidates, {}), QStringList({path("a/LenovoEsshRuby")}));
  // The test creates nothing under /x, so the entry points follow from the folder names. A name
  // without a known entry point, such as "other", adds nothing.
  QCOMPARE(ThreatGuardRules::payloadEntrypoints({"/x/LenovoEsshRuby", "/x/VSCPyHost", "/x/Python3717", "/x/other"}),
           QStringList({"/x/LenovoEsshRuby/dllhost.exe", "/x/VSCPyHost/pyhost.exe", "/x/Python3717/native/dwagsvc.exe"}));
}

QTEST_GUILESS_MAIN(ThreatSafeRemovalTest)
#include "ThreatSafeRemovalTest.moc"
