// Path rules, what a command line runs, tool output and the campaign indicators.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ThreatGuardRules.h"

using Rules = ThreatGuardRules;

// Compares ThreatGuardRules functions with exact expected answers, mostly on literal strings. Most
// tests come in pairs: a slot ending in _data fills a table of named rows, and Qt Test runs the
// slot of the same name once per row, where QFETCH and QTEST read the columns by name. A column's
// name and type must therefore agree in both halves. fileSha256 is the one test that creates a
// file, in its own temporary folder, and no state passes between tests.
class ThreatGuardRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void normalizedPath_data();
  void normalizedPath();
  void atOrBelow_data();
  void atOrBelow();
  void executionTargets_data();
  void executionTargets();
  void nestedShellsStopAtLevelFive();
  void referencesPayload_data();
  void referencesPayload();
  void csvRecords_data();
  void csvRecords();
  void knownPackageHash_data();
  void knownPackageHash();
  void fileSha256();
};

void ThreatGuardRulesTest::normalizedPath_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("normal");
  // Traced: the prefix goes, backslashes turn into slashes, "AppData/.." cancels out and the rest
  // is lower-cased, which leaves c:/users/ann/roaming/x.exe.
  QTest::newRow("long-path prefix") << R"(\\?\C:\Users\Ann\AppData\..\Roaming\X.EXE)" << "c:/users/ann/roaming/x.exe";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("prefix only") << R"(\\?\)" << "";
  QTest::newRow("repeated separators") << "/Opt//Orvo/./bin/" << "/opt/orvo/bin";
  // A drive root keeps its final slash, unlike the folder in the row above, because "d:" alone
  // means the current folder of that drive on Windows.
  QTest::newRow("drive root") << R"(D:\)" << "d:/";
  QTest::newRow("drive root, step up") << R"(D:\x\..)" << "d:/";
}

void ThreatGuardRulesTest::normalizedPath() {
  QFETCH(QString, path);
  QTEST(Rules::normalizedPath(path), "normal");
}

void ThreatGuardRulesTest::atOrBelow_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("root");
  QTest::addColumn<bool>("below");
  QTest::newRow("inside, other spelling") << R"(C:\ProgramData\VSCPyHost\a.py)" << "c:/programdata/vscpyhost" << true;
  QTest::newRow("the root itself") << "C:/ProgramData/VSCPyHost/" << R"(c:\programdata\vscpyhost)" << true;
  // A match has to end at a separator. A bare comparison of the first characters would accept
  // "vscpyhost2" for the root "vscpyhost".
  QTest::newRow("sibling with the same start") << "c:/programdata/vscpyhost2/a" << "c:/programdata/vscpyhost" << false;
  QTest::newRow("empty root") << "c:/a" << "" << false;
  QTest::newRow("empty path") << "" << "c:/a" << false;
  // A bare drive as root matches no file on it, so one careless root cannot claim the whole drive.
  QTest::newRow("drive root holds nothing else") << "c:/a" << "c:/" << false;
}

void ThreatGuardRulesTest::atOrBelow() {
  QFETCH(QString, path);
  QFETCH(QString, root);
  QTEST(Rules::atOrBelow(path, root), "below");
}

// Three outcomes are told apart: the program plus what it starts when the arguments are
// understood, the program alone when they are not, and an empty list when the line itself cannot
// be split reliably.
void ThreatGuardRulesTest::executionTargets_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("targets");
  // The shell drops the outer pair of quotes, and the inner pair still holds the path with its
  // space together.
  QTest::newRow("shell, doubled quotes") << R"(cmd.exe /d /c ""C:\Program Files\x\run.bat"")"
                                         << QStringList{"cmd.exe", R"(C:\Program Files\x\run.bat)"};
  // The ampersand makes this two commands, so neither batch file is named as the target.
  QTest::newRow("shell with an ampersand") << R"(cmd /c "a.bat & b.bat")" << QStringList{"cmd"};
  QTest::newRow("shell /s strips one pair") << R"(C:\Windows\System32\CMD.EXE /S /C "C:\p\x.exe")"
                                            << QStringList{R"(C:\Windows\System32\CMD.EXE)", R"(C:\p\x.exe)"};
  QTest::newRow("shell, unknown switch") << "cmd /v /c x.exe" << QStringList{"cmd"};
  QTest::newRow("powershell -file") << R"(PowerShell.exe -NoProfile -ExecutionPolicy Bypass -File C:\s\a.ps1)"
                                    << QStringList{"PowerShell.exe", R"(C:\s\a.ps1)"};
  // Text after -Command is a command, so the later -File is no switch and its script is not
  // listed.
  QTest::newRow("powershell, other switch first") << R"(pwsh -Command -File C:\s\a.ps1)" << QStringList{"pwsh"};
  QTest::newRow("script host") << R"(wscript.exe //B //Nologo C:\s\a.vbs x)"
                               << QStringList{"wscript.exe", R"(C:\s\a.vbs)"};
  QTest::newRow("python -u --") << R"(python.exe -u -- C:\p\-odd.py)" << QStringList{"python.exe", R"(C:\p\-odd.py)"};
  // The script is on the line, but after an option that is not listed its position is uncertain,
  // so it is left out.
  QTest::newRow("python, unlisted option") << R"(python.exe -X dev C:\p\a.py)" << QStringList{"python.exe"};
  QTest::newRow("ruby script") << R"("C:\r\bin\rubyw.exe" -W0 C:\r\boot.rb)"
                               << QStringList{R"(C:\r\bin\rubyw.exe)", R"(C:\r\boot.rb)"};
  QTest::newRow("other program") << R"(C:\x\tool.exe C:\y\z.dat)" << QStringList{R"(C:\x\tool.exe)"};
  // A line break voids the whole line: not even "cmd" is returned. The next row shows that a
  // trailing one is enough.
  QTest::newRow("line feed") << "cmd /c a.bat\nb.bat" << QStringList{};
  QTest::newRow("carriage return") << "python.exe a.py\r" << QStringList{};
  QTest::newRow("unclosed quote") << R"("C:\x\tool.exe -a)" << QStringList{};
  QTest::newRow("text after the closing quote") << R"("C:\x\tool.exe"-a)" << QStringList{};
  QTest::newRow("quote inside a bare token") << R"(C:\x"y\tool.exe)" << QStringList{};
  QTest::newRow("blank") << " \t\u00a0" << QStringList{};
}

void ThreatGuardRulesTest::executionTargets() {
  QFETCH(QString, line);
  QTEST(Rules::executionTargets(line), "targets");
}

void ThreatGuardRulesTest::nestedShellsStopAtLevelFive() {
  // Each level is one more "cmd /c" around the line below it.
  QString line = R"(C:\p\payload.exe)";
  // With the outermost command as level 0, four wrappers put the payload at level 4, the deepest
  // one still listed.
  for (int level = 0; level < 4; ++level) line = "cmd /c " + line;
  QCOMPARE(Rules::executionTargets(line),
           QStringList({"cmd", "cmd", "cmd", "cmd", R"(C:\p\payload.exe)"}));
  line = "cmd /c " + line;  // the payload now sits at level 5
  // The list stays at five entries, now all "cmd", and the payload drops off the end.
  QCOMPARE(Rules::executionTargets(line), QStringList({"cmd", "cmd", "cmd", "cmd", "cmd"}));
}

void ThreatGuardRulesTest::referencesPayload_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("references");
  QTest::newRow("script below a root") << R"(python.exe C:\ProgramData\VSCPyHost\a.py)" << true;
  QTest::newRow("the payload file itself") << R"("C:\Users\A\zlib1.dll")" << true;
  // The folder name matches, yet a relative path cannot be placed below an absolute root.
  QTest::newRow("relative target") << R"(python.exe VSCPyHost\a.py)" << false;
  QTest::newRow("elsewhere") << R"(python.exe D:\other\a.py)" << false;
}

void ThreatGuardRulesTest::referencesPayload() {
  QFETCH(QString, line);
  // The first list holds folders, the second single files. Both are spelled differently from the
  // rows, so slashes and case must not matter on either side.
  QTEST(Rules::referencesPayload(line, {R"(C:\ProgramData\VSCPyHost)"}, {"c:/users/a/ZLIB1.dll"}), "references");
}

void ThreatGuardRulesTest::csvRecords_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<QStringList>>("records");
  QTest::newRow("quoted commas and quotes")
      << "\"a,b\",\"say \"\"hi\"\"\",c\r\n" << QList<QStringList>{{"a,b", "say \"hi\"", "c"}};
  QTest::newRow("blank lines") << "a,b\r\n\r\n\nc\n" << QList<QStringList>{{"a", "b"}, {"c"}};
  QTest::newRow("line break inside quotes") << "\"x\ny\",z" << QList<QStringList>{{"x\ny", "z"}};
  // A record cut off inside quotes is dropped whole, while the complete record before it is kept.
  QTest::newRow("ends inside quotes") << "a,b\n\"c,d" << QList<QStringList>{{"a", "b"}};
  // Two commas make three empty fields, so this line is a record and not a blank line.
  QTest::newRow("empty fields") << ",,\n" << QList<QStringList>{{"", "", ""}};
  QTest::newRow("empty") << "" << QList<QStringList>{};
}

void ThreatGuardRulesTest::csvRecords() {
  QFETCH(QString, text);
  QTEST(Rules::csvRecords(text), "records");
}

void ThreatGuardRulesTest::knownPackageHash_data() {
  const QString zlib = "5A1C0A1E2D3B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D6E7F8091A2B3C4D5";
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("digest");
  QTest::addColumn<bool>("known");
  QTest::addColumn<bool>("injection");
  QTest::newRow("right pair, lower case") << "ZLIB1.DLL" << zlib.toLower() << true << true;
  QTest::newRow("63 digits") << "zlib1.dll" << zlib.left(63) << false << false;
  // The digest is a known one but belongs to zlib1.dll; name and digest have to match as a pair.
  QTest::newRow("another row's digest") << "orvcloud.exe" << zlib << false << false;
  QTest::newRow("path below the name") << "bin/zlib1.dll" << zlib << false << false;
  // A known file need not count as an injection: this pair is known, yet its last column is false.
  QTest::newRow("ruby file, backslashes")
      << R"(lib\ruby\2.6.0\rubygems.rb)" << "9A8B7C6D5E4F30211203F4E5D6C7B8A99A8B7C6D5E4F30211203F4E5D6C7B8A9" << true
      << false;
}

void ThreatGuardRulesTest::knownPackageHash() {
  QFETCH(QString, path);
  QFETCH(QString, digest);
  QTEST(Rules::knownPackageHash(path, digest), "known");
  QTEST(Rules::packageHostInjection(path, digest), "injection");
}

void ThreatGuardRulesTest::fileSha256() {
  QTemporaryDir dir;
  QFile file(dir.filePath("f"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("campaign");
  // Closing flushes the buffered bytes, so the hash below, which gets just the name, sees the full
  // content.
  file.close();
  QCOMPARE(Rules::fileSha256(file.fileName()),
           QString(QCryptographicHash::hash("campaign", QCryptographicHash::Sha256).toHex()));
  QCOMPARE(Rules::fileSha256(dir.filePath("missing")), QString());
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(ThreatGuardRulesTest)
#include "ThreatGuardRulesTest.moc"
