#!/usr/bin/env python3
"""Checks that every text the user sees can be shown in English, and in Chinese.

Fails when a text of the sources has no finished English translation in
app/i18n/language_en.ts, when an English translation still holds Chinese, when
a text written in English (mostly those of C++) has no finished Chinese one in
app/i18n/language_zh.ts, or when a Chinese literal of the user interface sits
outside the translation functions. Reads files only; runs no program.

Usage: check_catalogue.py [--lupdate PATH]  (with lupdate, the sources are
extracted into a copy of the catalogue first, so a text the catalogue lacks
counts as untranslated).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
APP = os.path.join(ROOT, "app")
CATALOGUE = os.path.join(APP, "i18n", "language_en.ts")
CHINESE_CATALOGUE = os.path.join(APP, "i18n", "language_zh.ts")
CHINESE = re.compile("[\u3400-\u9fff\uf900-\ufaff]")
# A source text in English: words of Latin letters and no Chinese ("%1%" or "#" need no translation).
ENGLISH_WORD = re.compile("[A-Za-z]{2,}")

# Calls whose string arguments are translated.
TRANSLATING = {"qsTr", "qsTranslate", "QT_TR_NOOP", "QT_TRANSLATE_NOOP", "tr", "translate"}
# Calls whose texts go to the log, not to the user, and the lines of C++ log streams.
LOGGING_CALL = re.compile(r"^(console\.(log|info|warn|error|debug|trace)|([\w.]+\.)?log|q(C)?(Debug|Info|Warning|Critical))$")
LOGGING_LINE = re.compile(r"\bq(C)?(Debug|Info|Warning|Critical)\b")

# Chinese literals that stay as they are, by file and text.
KEPT = {
    # The language menu names each language in that language.
    ("qml/MultiLanguage.qml", "简体中文"),
    ("qml/MultiLanguage.qml", "繁體中文"),
    ("qml/MultiLanguage.qml", "繁体中文"),
    ("qml/MultiLanguage.qml", "日本語"),
    # A brand name of one channel.
    ("qml/AppConfig.qml", "Halvo 雲機"),
    # Tags of failed requests that send() writes to the log only.
    ("qml/DeviceOperations.qml", "恢复设备失败:"),
    ("qml/DeviceOperations.qml", "删除过期设备失败:"),
}

# Regions whose Chinese literals are keys, not texts: (file, first line, last line) as patterns.
KEPT_REGIONS = [
    # The service's permission names; the permission checks look them up and nothing shows them.
    ("qml/AppUtils.qml", r"readonly property var allPermissions: \(\{", r"^    \}\)"),
]


def kept_spans(rel, text):
    spans = []
    for file, first, last in KEPT_REGIONS:
        if file != rel:
            continue
        start = re.search(first, text, re.M)
        end = start and re.compile(last, re.M).search(text, start.end())
        if start and end:
            spans.append((start.start(), end.end()))
    return spans


def literals(text):
    """Yields (offset, body) of each string literal outside comments."""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c in "\"'`":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            yield i, text[i + 1:j]
            i = j + 1
        else:
            i += 1


def enclosing_calls(text, offset):
    """Names of the calls around the literal at offset, innermost first, within its statement."""
    names, depth, i = [], 0, offset - 1
    while i >= 0:
        c = text[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                if c != "(":
                    break
                m = re.search(r"([\w.:]+)\s*$", text[max(0, i - 80):i])
                names.append(m.group(1) if m else "")
            else:
                depth -= 1
        elif c == ";" and depth == 0:
            break
        i -= 1
    return names


def untranslated_literals(rel, text):
    found, spans = [], kept_spans(rel, text)
    for offset, body in literals(text):
        if not CHINESE.search(body) or (rel, body) in KEPT or any(a <= offset < b for a, b in spans):
            continue
        line_start = text.rfind("\n", 0, offset) + 1
        line_end = text.find("\n", offset)
        line = text[line_start:line_end if line_end >= 0 else len(text)]
        calls = enclosing_calls(text, offset)
        if calls and calls[0].split(".")[-1].split("::")[-1] in TRANSLATING:
            continue
        if LOGGING_LINE.search(line) or any(LOGGING_CALL.match(name) for name in calls):
            continue
        found.append("%s:%d: \"%s\"" % (rel, text.count("\n", 0, offset) + 1, body))
    return found


def sources():
    for folder, _, files in os.walk(APP):
        for name in sorted(files):
            if name.endswith((".qml", ".js", ".cpp", ".h")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, APP), path


def catalogue_faults(path):
    faults = []
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source")
            translation = message.find("translation")
            texts = [translation.text or ""] + [f.text or "" for f in translation.iter("numerusform")]
            if translation.get("type") in ("unfinished", None) and not any(texts):
                faults.append("%s: \"%s\" has no English translation" % (name, source))
            elif translation.get("type") == "unfinished":
                faults.append("%s: \"%s\" has an unfinished English translation" % (name, source))
            elif translation.get("type") is None and any(CHINESE.search(t) for t in texts):
                faults.append("%s: the English of \"%s\" is still Chinese: \"%s\"" % (name, source, texts[0]))
    return faults


def chinese_catalogue_faults(path):
    """Texts written in English that the Chinese interface would show in English."""
    faults = []
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            if CHINESE.search(source) or not ENGLISH_WORD.search(source):
                continue
            translation = message.find("translation")
            if translation.get("type") == "unfinished" or not (translation.text or "").strip():
                faults.append("%s: \"%s\" has no Chinese translation" % (name, source))
    return faults


def extracted_copy(lupdate, folder, catalogue=CATALOGUE):
    copy = os.path.join(folder, os.path.basename(catalogue))
    shutil.copy(catalogue, copy)
    files = [path for _, path in sources() if not path.endswith(".h")]
    listing = os.path.join(folder, "sources.lst")
    with open(listing, "w", encoding="utf-8") as f:
        f.write("\n".join(files))
    done = subprocess.run([lupdate, "-no-obsolete", "-locations", "none", "-silent", "@" + listing, "-ts", copy],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit("lupdate failed with %d: %s" % (done.returncode, done.stdout))
    return copy


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate")
    args = parser.parse_args()
    faults = []
    for rel, path in sources():
        with open(path, encoding="utf-8") as f:
            faults += ["%s is outside the translation functions (wrap it in qsTr or tr)" % t
                       for t in untranslated_literals(rel, f.read())]
    with tempfile.TemporaryDirectory() as folder:
        catalogue = extracted_copy(args.lupdate, folder) if args.lupdate else CATALOGUE
        faults += catalogue_faults(catalogue)
        chinese = extracted_copy(args.lupdate, folder, CHINESE_CATALOGUE) if args.lupdate else CHINESE_CATALOGUE
        faults += chinese_catalogue_faults(chinese)
    for fault in faults:
        print(fault)
    if faults:
        print("%d texts cannot be shown in English or in Chinese (building Orvocloud extracts new texts; translate "
              "them in %s and %s)" % (len(faults), os.path.relpath(CATALOGUE, ROOT), os.path.relpath(CHINESE_CATALOGUE, ROOT)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
