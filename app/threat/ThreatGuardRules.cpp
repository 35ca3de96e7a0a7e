/*
 * Holds the rules that recognise the payload and limit what may be removed. Command lines are
 * broken down into the program and script they would run, and those targets are compared with
 * payload paths; known files are recognised by relative path and digest together. normalizedPath
 * is the common basis of these comparisons. Removal checks refuse links on the path as well as
 * targets that contain the application. Parsers return nothing, or stop early, when input is
 * malformed or not understood.
 */
#include "ThreatGuardRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {
struct Indicator {
  const char* path;
  const char* sha256;
};

// The campaign's copies of these files. Stand-in digests until the incident data is supplied;
// no file on this platform matches them.
constexpr Indicator kIndicators[] = {
    {"zlib1.dll", "5A1C0A1E2D3B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D6E7F8091A2B3C4D5"},
    {"orvcloud.exe", "0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0"},
    {"lib/ruby/2.6.0/rubygems.rb", "9A8B7C6D5E4F30211203F4E5D6C7B8A99A8B7C6D5E4F30211203F4E5D6C7B8A9"},
};

const QStringList kShells = {"cmd.exe", "cmd"};
const QStringList kPowerShells = {"powershell.exe", "powershell", "pwsh.exe", "pwsh"};
const QStringList kScriptHosts = {"wscript.exe", "cscript.exe"};
const QStringList kPythons = {"python.exe", "pythonw.exe", "python3.exe"};
const QStringList kRubies = {"ruby.exe", "rubyw.exe"};
const QStringList kPowerShellSwitches = {"-noprofile", "-noninteractive", "-nologo", "-sta", "-mta", "-noexit"};
// Compared with exact case, since "-s" and "-S" are different options.
const QStringList kPythonFlags = {"-u", "-B", "-E", "-I", "-s", "-S", "-O", "-OO", "-q"};
const QStringList kRubyFlags = {"-w", "-W0", "-W1", "-W2", "--disable-gems"};

// Depths 0 to 4 are analysed; a command nested one level deeper yields no targets.
constexpr int kMaxNesting = 4;

bool isWhiteSpace(QChar c) {
  return c == QChar(0x09) || c == QChar(0x0A) || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x0D) ||
         c == QChar(0x20) || c == QChar(0x85) || c == QChar(0xA0) || c.isSpace();
}

QString trimmed(const QString& text) {
  int begin = 0, end = int(text.size());
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// The first token of text (quoted or up to white space); text keeps the rest. Empty on failure.
QString takeFirstToken(QString& text) {
  text = trimmed(text);
  if (text.startsWith(QLatin1Char('"'))) {
    const qsizetype close = text.size() > 1 ? text.indexOf(QLatin1Char('"'), 1) : -1;
    // An unclosed quote is a failure, and so is text glued to the closing one, as in "a b"c.
    if (close < 0) return {};
    if (close + 1 < text.size() && !isWhiteSpace(text[close + 1])) return {};
    const QString token = text.mid(1, close - 1);
    text = trimmed(text.mid(close + 1));
    return token;
  }
  qsizetype end = 0;
  while (end < text.size() && !isWhiteSpace(text[end])) ++end;
  const QString token = text.left(end);
  text = trimmed(text.mid(end));
  // A quote in the middle of an unquoted token also counts as a failure.
  if (token.contains(QLatin1Char('"'))) return {};
  return token;
}

// Without a slash lastIndexOf gives -1, so the whole normalized name is returned, in lower case.
QString programName(const QString& program) {
  const QString normal = ThreatGuardRules::normalizedPath(program);
  return normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
}

void appendShellTargets(QString rest, int depth, QStringList& targets,
                        QStringList (*nested)(const QString&, int)) {
  bool stripQuotes = false;
  while (!rest.isEmpty()) {
    // A token that could not be read is empty, matches no switch and so ends the walk.
    const QString token = takeFirstToken(rest).toLower();
    if (token == QLatin1String("/s")) {
      stripQuotes = true;
    } else if (token == QLatin1String("/d") || token == QLatin1String("/q")) {
      continue;
    } else if (token == QLatin1String("/c") || token == QLatin1String("/k")) {
      // Any of these characters may chain, redirect or escape, so the rest is no longer one plain
      // command and adds no targets.
      for (QChar c : QStringLiteral("&|<>^"))
        if (rest.contains(c)) return;
      // Removes the outer pair of quotes around a whole command: ""C:\a b\x.exe" /v" becomes "C:\a
      // b\x.exe" /v, whose first token can then be read.
      if ((stripQuotes || rest.startsWith(QLatin1String("\"\""))) && rest.size() >= 2 &&
          rest.startsWith(QLatin1Char('"')) && rest.endsWith(QLatin1Char('"')))
        rest = rest.mid(1, rest.size() - 2);
      targets += nested(rest, depth + 1);
      return;
    } else {
      return;
    }
  }
}

// args[0] is the program itself, so the search starts at 1 and needs at least two entries.
void appendInterpreterTargets(const QString& name, const QStringList& args, QStringList& targets) {
  if (args.size() < 2) return;
  if (kPowerShells.contains(name)) {
    for (qsizetype i = 1; i < args.size();) {
      const QString arg = args[i].toLower();
      if (arg == QLatin1String("-file")) {
        if (i + 1 < args.size()) targets << args[i + 1];
        return;
      }
      if (kPowerShellSwitches.contains(arg)) {
        i += 1;
      } else if (arg == QLatin1String("-executionpolicy") || arg == QLatin1String("-windowstyle")) {
        // These switches take a value, which must be skipped with them or it would be examined as
        // an argument of its own.
        i += 2;
      } else {
        // It is not known whether another switch takes a value, so the search stops rather than
        // name the wrong file.
        return;
      }
    }
  } else if (kScriptHosts.contains(name)) {
    for (qsizetype i = 1; i < args.size(); ++i) {
      // Arguments with two slashes are options of the script host; the first other one is the
      // script.
      if (args[i].startsWith(QLatin1String("//"))) continue;
      targets << args[i];
      return;
    }
  } else if (kPythons.contains(name) || kRubies.contains(name)) {
    const QStringList& flags = kPythons.contains(name) ? kPythonFlags : kRubyFlags;
    for (qsizetype i = 1; i < args.size(); ++i) {
      if (flags.contains(args[i])) continue;
      if (args[i] == QLatin1String("--")) {
        if (i + 1 < args.size()) targets << args[i + 1];
        return;
      }
      // The first argument that is no known flag decides. "-u a.py" gives a.py, while "-c" or "-m"
      // runs no file named directly and gives nothing.
      if (!args[i].startsWith(QLatin1Char('-'))) targets << args[i];
      return;
    }
  }
}

bool looksAbsolute(const QString& target) {
  if (!QDir::isRelativePath(target)) return true;
  const QString normal = ThreatGuardRules::normalizedPath(target);
  // QDir counts "C:/x" as relative on this platform, so a drive path is recognised by its letter,
  // colon and slash; "C:x" remains relative.
  return normal.size() >= 3 && normal[0].isLetter() && normal[1] == QLatin1Char(':') && normal[2] == QLatin1Char('/');
}
}  // namespace

// Gives paths one comparable form: forward slashes, no "\\?\" prefix, dot segments resolved as
// text and lower case. "\\?\C:\Temp\..\A" becomes "c:/a". The disk is not consulted.
QString ThreatGuardRules::normalizedPath(const QString& path) {
  QString text = path;
  text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (text.startsWith(QLatin1String("//?/"))) text.remove(0, 4);
  if (text.isEmpty()) return QString();
  QString clean = QDir::cleanPath(text).toLower();
  // A drive root keeps its separator, as it does where such paths are native.
  if (clean.size() == 2 && clean[1] == QLatin1Char(':') && text.size() > 2 && text[2] == QLatin1Char('/'))
    clean += QLatin1Char('/');
  return clean;
}

bool ThreatGuardRules::atOrBelow(const QString& path, const QString& root) {
  const QString p = normalizedPath(path);
  const QString r = normalizedPath(root);
  if (p.isEmpty() || r.isEmpty()) return false;
  // The added slash keeps "/a/bc" from counting as below "/a/b".
  return p == r || p.startsWith(r + QLatin1Char('/'));
}

bool ThreatGuardRules::knownPackageHash(const QString& relativePath, const QString& sha256Hex) {
  const QString path = normalizedPath(relativePath);
  // The table is in upper case while fileSha256 returns lower case.
  const QString digest = sha256Hex.toUpper();
  if (digest.size() != 64) return false;
  // The path selects the entry, and its digest alone decides; the digest of another listed file
  // does not count.
  for (const Indicator& indicator : kIndicators)
    if (path == QLatin1String(indicator.path)) return digest == QLatin1String(indicator.sha256);
  return false;
}

bool ThreatGuardRules::packageHostInjection(const QString& path, const QString& sha256Hex) {
  // The path has to be the bare name; "lib/zlib1.dll" does not match.
  return normalizedPath(path) == QLatin1String("zlib1.dll") && knownPackageHash(path, sha256Hex);
}

QString ThreatGuardRules::fileSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read error part-way gives an empty string and not the digest of a partial file;
  // knownPackageHash rejects that by its length.
  if (!hash.addData(&file) || file.error() != QFileDevice::NoError) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

QStringList ThreatGuardRules::executionTargets(const QString& commandLine) {
  return executionTargetsAtDepth(commandLine, 0);
}

QStringList ThreatGuardRules::executionTargetsAtDepth(const QString& commandLine, int depth) {
  // A line break could separate several commands, so such input is not analysed at all.
  if (depth > kMaxNesting || commandLine.contains(QLatin1Char('\n')) || commandLine.contains(QLatin1Char('\r')))
    return {};
  const QString line = trimmed(commandLine);
  QString rest = line;
  const QString program = takeFirstToken(rest);
  if (program.isEmpty()) return {};
  // The program is always the first target. For "cmd /c python -u C:\x\a.py" the list becomes cmd,
  // python and C:\x\a.py.
  QStringList targets{program};
  const QString name = programName(program);
  if (kShells.contains(name)) {
    // The shell gets the raw rest, since splitting it first would lose the quotes its own rules
    // depend on.
    appendShellTargets(rest, depth, targets, &ThreatGuardRules::executionTargetsAtDepth);
  } else {
    appendInterpreterTargets(name, QProcess::splitCommand(line), targets);
  }
  return targets;
}

bool ThreatGuardRules::referencesPayload(const QString& commandLine, const QStringList& payloadRoots,
                                         const QStringList& payloadFiles) {
  for (const QString& target : executionTargets(commandLine)) {
    // A relative target depends on the working directory of the process, which is not known here,
    // so it is passed over.
    if (!looksAbsolute(target)) continue;
    for (const QString& root : payloadRoots)
      if (atOrBelow(target, root)) return true;
    const QString normal = normalizedPath(target);
    for (const QString& file : payloadFiles)
      if (normal == normalizedPath(file)) return true;
  }
  return false;
}

// Inside quotes, commas and line breaks belong to the field and a doubled quote stands for one.
// The text a,"b,""c""" gives the fields a and b,"c".
QList<QStringList> ThreatGuardRules::csvRecords(const QString& text) {
  QList<QStringList> records;
  QStringList record;
  QString field;
  bool quoted = false;
  const auto endRecord = [&] {
    // Skips blank lines, and also the second character of a "\r\n" pair.
    if (record.isEmpty() && field.isEmpty()) return;
    record << field;
    records << record;
    record.clear();
    field.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('"')) {
      if (quoted && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        field += c;
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == QLatin1Char(',') && !quoted) {
      record << field;
      field.clear();
    } else if ((c == QLatin1Char('\r') || c == QLatin1Char('\n')) && !quoted) {
      endRecord();
    } else {
      field += c;
    }
  }
  // If a quote is still open at the end, the last record is incomplete and is dropped.
  if (!quoted) endRecord();
  return records;
}

// Tests the path and each of its parents up to the root, which is its own parent and ends the
// loop. Components that do not exist are not links and pass.
bool ThreatGuardRules::hasReparseComponent(const QString& path) {
  QString current = QFileInfo(path).absoluteFilePath();
  for (;;) {
    if (QFileInfo(current).isSymLink()) return true;
    const QString parent = QFileInfo(current).absolutePath();
    if (parent == current) return false;
    current = parent;
  }
}

bool ThreatGuardRules::safeRemovalTarget(const QString& target, const QString& applicationDirectory) {
  if (target.isEmpty() || QDir::isRelativePath(target)) return false;
  if (QDir(QDir::cleanPath(target)).isRoot()) return false;
  // Refuses the application's directory and its parents: for "/opt/app" both "/opt/app" and "/opt"
  // are refused, while "/opt/app/cache" passes this test.
  if (atOrBelow(applicationDirectory, target)) return false;
  return !hasReparseComponent(target);
}

bool ThreatGuardRules::safeRemovalTree(const QString& target, const QString& applicationDirectory) {
  if (!safeRemovalTarget(target, applicationDirectory)) return false;
  // A plain file or a missing path has nothing below it to check.
  if (!QFileInfo(target).isDir()) return true;
  // Hidden entries are included, and the System filter adds broken links. Links to directories are
  // listed but not entered, so a single one is enough to refuse the tree.
  QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    if (hasReparseComponent(it.next())) return false;
  return true;
}

// Looks up the last path component in lower case and appends the matching file, so "/x/VscPyHost"
// gives "/x/VscPyHost/pyhost.exe". Directories with other names add nothing, and whether the file
// exists is not checked.
QStringList ThreatGuardRules::payloadEntrypoints(const QStringList& directories) {
  static const QHash<QString, QString> entrypoints = {{"lenovoesshruby", "/dllhost.exe"},
                                                      {"vscpyhost", "/pyhost.exe"},
                                                      {"python3717", "/native/dwagsvc.exe"}};
  QStringList out;
  for (const QString& directory : directories) {
    const auto found = entrypoints.constFind(QFileInfo(directory).fileName().toLower());
    if (found != entrypoints.constEnd()) out << directory + *found;
  }
  return out;
}
