"""What a window of one language may show of another: in English no Chinese; in Chinese no English but the
brands and product names (ours, the sign-in providers', the support channels'), the language menu's names of the
languages, what the service's data holds as it is (device names and codes, models, countries, the account, the
notices, the update's notes), addresses (web, e-mail), key names, the build's commit and the initialisms Chinese
writes in Latin letters (API, IP, ADB, APP, ms)."""
import json
import os
import re

# Chinese characters and the full-width punctuation that goes with them.
CHINESE = re.compile("[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
LATIN_WORD = re.compile("[A-Za-z]{2,}")
BRANDS = ["Orvocloud", "ORVO Cloud", "ORVO", "自动化Pro", "Google", "Facebook", "Windows", "Discord", "Telegram",
          "WhatsApp"]
LANGUAGE_NAMES = ["English", "Melayu", "Indonesia", "Filipino", "Deutsch", "Español", "Français", "Português",
                  "Türkçe", "Tiếng Việt"]
INITIALISM = re.compile(r"(?<![A-Za-z])(?:[A-Z]{2,5}|ms|app)(?![A-Za-z])")
MARKUP = re.compile(r"<[^>]*>|&[a-z]+;")
# web and e-mail addresses, and a page's address or path as a web view titles a page that has no title yet
ADDRESS = re.compile(r"[a-z]+://\S+|[\w.+-]+@[\w-]+(?:\.[\w-]+)+|(?:\d{1,3}\.){3}\d{1,3}(?::\d+)?/\S*"
                     r"|(?<!\S)/[\w./-]*(?!\S)")
# the build's commit beside its date on the settings page
COMMIT = re.compile(r"(?<![A-Za-z0-9])[0-9a-f]{7,40}(?![A-Za-z0-9])")
KEYS = re.compile(r"(?<![A-Za-z])(?:Ctrl|Shift|Alt|Meta|Left|Right|Up|Down|Space|Enter|Esc|Tab)(?![A-Za-z])")


def data_strings(fixture):
    """The fixture's strings in Latin letters of its devices, groups, accounts, configuration, replies and update,
    longest first."""
    out = set()

    def walk(value):
        if isinstance(value, dict):
            for v in value.values():
                walk(v)
        elif isinstance(value, list):
            for v in value:
                walk(v)
        elif isinstance(value, str) and LATIN_WORD.search(value):
            out.add(value)
    for key in ("devices", "groups", "accounts", "systemConfig", "replies", "update"):
        walk(fixture.get(key))
    return sorted(out, key=len, reverse=True)


def default_fixture():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    with open(os.path.join(root, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        return json.load(f)


def english_in(texts, fixture, also=()):
    """The texts that show English a Chinese window should not (`also`: more strings of the data shown)."""
    allowed = data_strings(fixture) + sorted(also, key=len, reverse=True) + BRANDS + LANGUAGE_NAMES
    found = []
    for text in texts:
        rest = COMMIT.sub(" ", ADDRESS.sub(" ", MARKUP.sub(" ", text)))
        for a in allowed:
            rest = rest.replace(a, " ")
        if LATIN_WORD.search(KEYS.sub(" ", INITIALISM.sub(" ", rest))):
            found.append(text)
    return found


def chinese_in(texts):
    return [t for t in texts if CHINESE.search(t)]
