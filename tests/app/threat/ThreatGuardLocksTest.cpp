// Process and lock evidence: the decisions, and the facilities that answer "unsupported_platform" here.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "ThreatCleanupLauncher.h"
#include "ThreatGuard.h"
#include "ThreatGuardLocks.h"

using Locks = ThreatGuardLocks;

// The decisions are static functions fed with made-up processes and Windows paths, so their rules
// can be checked on a platform that has neither. Only the last test calls the facilities
// themselves.
class ThreatGuardLocksTest : public QObject {
  Q_OBJECT

 private slots:
  void holderDecision_data();
  void holderDecision();
  void sameInstance_data();
  void sameInstance();
  void systemSurrogate_data();
  void systemSurrogate();
  void verifiedSystemProcess_data();
  void verifiedSystemProcess();
  void kernelOnlyEvidence();
  void facilitiesAnswerUnsupported();
};

void ThreatGuardLocksTest::holderDecision_data() {
  QTest::addColumn<quint32>("pid");
  QTest::addColumn<bool>("isProtected");
  QTest::addColumn<quint32>("confirmedPid");
  QTest::addColumn<QString>("decision");
  // The rows follow the order of precedence. The test passes 900 as the own pid, and that answer
  // comes before protection.
  QTest::newRow("own pid, even protected") << 900u << true << 0u << "self_restart_required";
  // Pid 4 counts as protected even when the flag is false.
  QTest::newRow("system") << 4u << false << 0u << "protected_process";
  // Pid, time and path all match the confirmed process here, yet protection still wins over the
  // confirmation.
  QTest::newRow("protected") << 1200u << true << 1200u << "protected_process";
  QTest::newRow("the confirmed instance") << 1200u << false << 1200u << "terminate_confirmed";
  // Something was confirmed, but it was pid 1200 and the holder is 1300. With nothing confirmed at
  // all, the next row gets a different answer.
  QTest::newRow("another instance") << 1300u << false << 1200u << "identity_changed";
  QTest::newRow("nothing confirmed") << 1200u << false << 0u << "unconfirmed_holder";
}

void ThreatGuardLocksTest::holderDecision() {
  QFETCH(quint32, pid);
  QFETCH(bool, isProtected);
  QFETCH(quint32, confirmedPid);
  // The path is spelled differently from the confirmed one below, in case and slashes, so
  // "terminate_confirmed" also shows that spelling doesn't matter.
  Locks::FileUser holder{{pid, 77, R"(C:\Users\A\orvcloud.exe)"}, {}, {}, isProtected};
  // A confirmed pid of 0 gets creation time 0 as well, which stands for no confirmation.
  const Locks::ProcessIdentity confirmed{confirmedPid, confirmedPid ? 77u : 0u, "c:/users/a/ORVCLOUD.exe"};
  QTEST(Locks::holderDecision(holder, confirmed, 900), "decision");
}

void ThreatGuardLocksTest::sameInstance_data() {
  QTest::addColumn<quint64>("timeA");
  QTest::addColumn<quint64>("timeB");
  QTest::addColumn<QString>("pathB");
  QTest::addColumn<bool>("same");
  QTest::newRow("case and slashes differ") << quint64(5) << quint64(5) << "c:/x/Y.EXE" << true;
  // Two zero times are equal but prove nothing, since a pid can be reused by a later process. The
  // same goes for the missing path two rows down.
  QTest::newRow("no creation time") << quint64(0) << quint64(0) << R"(C:\X\y.exe)" << false;
  QTest::newRow("other creation time") << quint64(5) << quint64(6) << R"(C:\X\y.exe)" << false;
  QTest::newRow("no path") << quint64(5) << quint64(5) << "" << false;
}

void ThreatGuardLocksTest::sameInstance() {
  QFETCH(quint64, timeA);
  QFETCH(quint64, timeB);
  QFETCH(QString, pathB);
  // The pid is 10 on both sides, so the creation time and the path decide.
  QTEST(Locks::sameInstance({10, timeA, R"(C:\X\y.exe)"}, {10, timeB, pathB}), "same");
}

void ThreatGuardLocksTest::systemSurrogate_data() {
  QTest::addColumn<QString>("image");
  QTest::addColumn<QString>("windows");
  QTest::addColumn<bool>("surrogate");
  QTest::newRow("64-bit") << R"(C:\Windows\System32\dllhost.exe)" << R"(C:\Windows)" << true;
  // Forward slashes, other case and a trailing backslash on the directory must not hide a match,
  // and syswow64 counts as well as System32.
  QTest::newRow("32-bit copy") << "c:/windows/syswow64/DLLHOST.EXE" << R"(C:\Windows\)" << true;
  QTest::newRow("elsewhere") << R"(C:\ProgramData\dllhost.exe)" << R"(C:\Windows)" << false;
  // The image is the one accepted in the first row. Only the directory differs, taken from the
  // real lookup, and here that lookup gives nothing the image can match.
  QTest::newRow("no directory (this platform)") << R"(C:\Windows\System32\dllhost.exe)"
                                                << Locks::systemWindowsDirectory() << false;
}

void ThreatGuardLocksTest::systemSurrogate() {
  QFETCH(QString, image);
  QFETCH(QString, windows);
  QTEST(Locks::systemSurrogate({20, 99, image}, windows), "surrogate");
  // Without a creation time the process can't be identified, so even the rows accepted with 99 are
  // refused.
  QVERIFY(!Locks::systemSurrogate({20, 0, image}, windows));
}

void ThreatGuardLocksTest::verifiedSystemProcess_data() {
  QTest::addColumn<QJsonArray>("verified");
  QTest::addColumn<bool>("matches");
  // The start time is text while the pid is a number. The rows below each break one part of this
  // entry.
  const QJsonObject good{{"pid", 20}, {"started", "133000"}, {"path", R"(C:\Windows\System32\dllhost.exe)"}};
  QJsonArray many;
  // Every entry would match on its own, so a refusal can only come from the length of the list.
  for (int i = 0; i < 257; ++i) many.append(good);
  // The incomplete entry for pid 21 doesn't stop the search from reaching the good one.
  QTest::newRow("listed") << QJsonArray{QJsonObject{{"pid", 21}}, good} << true;
  QTest::newRow("257 entries") << many << false;
  // This would parse to the same 133000, but the text must be the plain decimal form. The plus
  // sign in the next row fails for the same reason.
  QTest::newRow("leading zero") << QJsonArray{QJsonObject{{"pid", 20}, {"started", "0133000"}, {"path", good["path"]}}}
                                << false;
  QTest::newRow("plus sign") << QJsonArray{QJsonObject{{"pid", 20}, {"started", "+133000"}, {"path", good["path"]}}}
                             << false;
  QTest::newRow("pid as text") << QJsonArray{QJsonObject{{"pid", "20"}, {"started", "133000"}, {"path", good["path"]}}}
                               << false;
  // The file name is right, so this row shows that the directory counts too.
  QTest::newRow("other path") << QJsonArray{QJsonObject{{"pid", 20}, {"started", "133000"}, {"path", "C:/x/dllhost.exe"}}}
                              << false;
}

void ThreatGuardLocksTest::verifiedSystemProcess() {
  QFETCH(QJsonArray, verified);
  // The name differs from the expected "dllhost.exe" in case only, and the "listed" row still
  // matches.
  const Locks::ProcessSnapshot snapshot{20, 133000, 600, 0, "DllHost.exe"};
  QTEST(Locks::matchesVerifiedSystemProcess(verified, snapshot, "dllhost.exe", R"(C:\Windows)"), "matches");
  const auto denied = ThreatGuardStatus::systemError("OpenProcess(identity)", "", 5);
  // For a denied OpenProcess, coverage gives the same answer as the match itself, so one column
  // serves both checks.
  QTEST(Locks::verifiedSystemCoverage(denied, false, false, verified, snapshot, "dllhost.exe", R"(C:\Windows)"),
        "matches");
  // Turning the third argument to true refuses every row, the listed one included.
  QVERIFY(!Locks::verifiedSystemCoverage(denied, false, true, verified, snapshot, "dllhost.exe", R"(C:\Windows)"));
  // The snapshot and the expected name agree on other.exe, but no listed path does.
  QVERIFY(!Locks::matchesVerifiedSystemProcess(verified, {20, 133000, 600, 0, "other.exe"}, "other.exe",
                                               R"(C:\Windows)"));
}

void ThreatGuardLocksTest::kernelOnlyEvidence() {
  const Locks::ProcessSnapshot registry{88, 1, 4, 0, "Registry"};
  // The accepted case. Apart from the second permitted name, each call below changes one thing and
  // must be refused.
  QVERIFY(Locks::kernelOnlyEvidence(registry, 88, 4, true, true));
  QVERIFY(Locks::kernelOnlyEvidence({88, 1, 4, 0, "Memory Compression"}, 88, 4, true, true));
  // Unlike the paths above, this name is compared with case.
  QVERIFY(!Locks::kernelOnlyEvidence({88, 1, 4, 0, "registry"}, 88, 4, true, true));
  QVERIFY(!Locks::kernelOnlyEvidence(registry, 88, 4, true, false));
  QVERIFY(!Locks::kernelOnlyEvidence({88, 1, 4, 1, "Registry"}, 88, 4, true, true));
  QVERIFY(!Locks::kernelOnlyEvidence({3, 1, 4, 0, "Registry"}, 3, 4, true, true));
  // The second field is the creation time, and 0 means it isn't known.
  QVERIFY(!Locks::kernelOnlyEvidence({88, 0, 4, 0, "Registry"}, 88, 4, true, true));
}

void ThreatGuardLocksTest::facilitiesAnswerUnsupported() {
  // The outputs start with values in them, so the checks at the end can tell a cleared output from
  // an untouched one.
  Locks::ProcessSnapshot snapshot{1, 2, 3, 4, "x"};
  Locks::ProcessIdentity identity{1, 2, "/x"};
  QList<Locks::FileUser> users{{}};
  quint32 count = 5;
  // The calls run while this list is built, in the order written, so the outputs have their final
  // values once it is complete.
  const QList<QPair<ThreatGuardStatus::Result, QString>> answers = {
      {Locks::processSnapshot(1, snapshot), "Process snapshots require Windows"},
      {Locks::processIdentity(1, identity), "Process identities require Windows"},
      {Locks::terminateConfirmed({1, 2, "/img"}), "Process termination requires Windows"},
      {Locks::confirmsLoadedModule({}, "/m.dll", ""), "Module inspection requires Windows"},
      {Locks::fileUsers("/f", users, count), "File-user queries require Windows"},
  };
  for (const auto& [result, message] : answers) {
    QCOMPARE(result.code, QString("unsupported_platform"));
    QCOMPARE(result.message, message);
    // No system call was made, so there is no native error to pass on.
    QCOMPARE(result.nativeCode, 0);
  }
  // A facility that was given a path names it in its answer. The first two were given only a pid.
  QCOMPARE(answers[2].first.path, QString("/img"));
  QCOMPARE(answers[3].first.path, QString("/m.dll"));
  QCOMPARE(answers[4].first.path, QString("/f"));
  QCOMPARE(snapshot.pid, 0u);
  QCOMPARE(identity.imagePath, QString());
  QVERIFY(users.isEmpty());
  QCOMPARE(count, 0u);
  bool reported = false;
  // The launch must fail before its first progress report, so the callback may not run.
  const LaunchResult launch = ThreatCleanupLauncher::run({"/app"}, [&](const QVariantMap&) { reported = true; }, false);
  QCOMPARE(launch.error, QString("unsupported_platform"));
  QVERIFY(launch.summary.isEmpty() && !reported);
  ThreatGuard guard;
  QVERIFY(!guard.scanForVerification("r", {}));
  QVERIFY(guard.runCleanupOnce({}, 0, {}, 0).isEmpty());
  // The refused scan and cleanup must not leave the guard marked busy, or a launch would wait for
  // a scan that isn't running.
  QCOMPARE(guard.scanBusy, 0);
}

QTEST_GUILESS_MAIN(ThreatGuardLocksTest)
#include "ThreatGuardLocksTest.moc"
