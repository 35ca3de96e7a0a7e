"""After a session (sign-in, key-mapped typing into a phone, a text copied by another program on the
desktop, sign-out, exit) nothing of its secrets or of what the user typed or copied is left in the
program's folders, but for the copied text in that account's own clipboard history."""
import base64
import hashlib
import os
import re
import stat
import threading
import time

import program
from desktop_clipboard import DesktopClipboard
from secrets_at_rest import files_holding

PAD = "EMU0001"  # stream type 2 in the default fixture
EMAIL, PASSWORD, USER_ID = "tester@orvo.test", "Passw0rd!", "10001"
OTHER_EMAIL = "team@orvo.test"  # another account of the fixture, same password
TYPED = "wdjqkz"  # joystick keys (W, D) and unmapped ones, as a password would mix them
COPIED = "copied-on-the-desktop-7f3a91"
# Issued by the emulator: sign-in, session, room and group-room tokens.
TOKEN = re.compile(r"\b(?:tk|st|rt|grt|vs)[0-9a-f]{32}\b")


def _hidden(text):
    """The driver's expression for text: the driver file is compiled into the program's cache
    folder, so it carries no secret in the clear."""
    return 'Qt.atob("%s")' % base64.b64encode(text.encode()).decode()


def _sign_in(email):
    return program.password_sign_in(email, None, password_expression=_hidden(PASSWORD)) + r"""
            function () {
                if (FluRouter.getWindowCount("/main") !== 1) return 100
                main = FluRouter.getWindows("/main")[0]
                main.listTimers.phoneListTimer.stop()
            },
"""


# The main window of the sign-out is the one open now: the one taken at sign-in may have been
# replaced since, and a replaced window goes at the next turn of the event loop.
SIGN_OUT = r"""
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { FluRouter.getWindows("/main")[0].accountActions.accountMenuItem("logout") },
            function () { return FluRouter.getWindowCount("/main") === 0 ? true : 100 },
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
"""

SESSION = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        let pad = null
        let openedAt = 0
        const inPad = name => Driver.find(pad.contentItem, name)
        const typed = %(typed)s
        // Marks in the program's log and in its output.
        const mark = text => { Logger.log(text); console.log(text) }
        let typedAt = 0
        %(journal)s
        run([""" + _sign_in(EMAIL) + r"""
            function () { result.token = String(SettingsHelper.get("token", "")) },
""" + program.OPEN_PAD_WINDOW + r"""
            function () { return !inPad("windowLoading").visible && inPad("padVideo").hasVideo ? true : 50 },
            // Key mapping on, with a joystick on W, S, A and D.
            function () {
                inPad("padTool_keymap").clicked()
                inPad("keyMapAddJoystick").clicked()
                inPad("keyMapSwitch").toggle()
                inPad("keyMapSwitch").clicked()
            },
            function () { inPad("keyMapSave").clicked() },
            function () { return !inPad("padKeyMapOverlay").visible ? true : 50 },
            // Typed into the phone through the window's key handler, as the keyboard delivers it.
            function () { mark("e2e typing starts") },
            // One key down and up per step, each on a turn of its own, as a keyboard gives them.
            function () {
                if (typedAt >= 2 * typed.length) return true
                const c = typed[Math.floor(typedAt / 2)]
                const down = (typedAt & 1) === 0
                inPad("padKeyMapping").keyEvent({ key: c.toUpperCase().charCodeAt(0), text: c, isAutoRepeat: false }, down)
                ++typedAt
                return 30
            },
            // W and D each put the joystick's finger down, move it and lift it.
            untilGestures(6),
            function () {
                mark("e2e typing ends")
                result.historyBefore = clipboardModel.rowCount()
                mark("e2e copy now")
            },
            // Another program copies a text: the main window takes it into the account's history.
            function () { return clipboardModel.rowCount() > result.historyBefore ? true : 100 },
            function () {
                mark("e2e copied")
                pad.close()
            },
            function () { return FluRouter.getWindowCount("/pad") === 0 ? true : 50 },
""" + SIGN_OUT + r"""
        ])
"""

OTHER_ACCOUNT = r"""
        let main = null
        run([""" + _sign_in(OTHER_EMAIL) + r"""
            function () { result.history = clipboardModel.rowCount() },
""" + SIGN_OUT + r"""
        ])
"""


def _log_text(home):
    logs = os.path.join(home, ".local", "share", "Orvocloud", "logs")
    text = ""
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
            text += f.read()
    return text


def _copy_when_asked(stopped):
    """Beside the program: copies COPIED on the desktop once the driver asks, and holds it
    until the program has taken it (or the run ends)."""
    def during(_emulator):
        deadline = time.time() + 150
        while "e2e copy now" not in _log_text(program.last_home()):
            if stopped.is_set() or time.time() > deadline:
                return
            time.sleep(0.1)
        with DesktopClipboard(COPIED):
            while "e2e copied" not in _log_text(program.last_home()):
                if stopped.is_set() or time.time() > deadline:
                    return
                time.sleep(0.1)
    return during


def _program_folders(home):
    """The program's folders: its home (data, config and cache under the XDG folders of the
    test), its runtime folder and the demo's artifacts, if any."""
    return [home, os.path.join(os.path.dirname(home), "run"),
            os.path.join(program.ROOT, "build", "artifacts", "demo")]


def _found(home, text):
    return [hit for folder in _program_folders(home) for hit in files_holding(folder, text)]


def test_a_finished_session_leaves_no_secret_and_nothing_typed_or_copied_behind(emulator):
    stopped = threading.Event()
    body = SESSION % {"typed": _hidden(TYPED), "pad": PAD,
                      "journal": program.journal_reader(emulator.addresses["control"], PAD)}
    try:
        result, output = program.run(emulator, body, timeout=200, during=_copy_when_asked(stopped),
                                     extra_env={"ORVO_QT_E2E_PROFILE": "disk"})
    finally:
        stopped.set()
    assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
    home = program.last_home()

    problems = []  # every finding at once, so one run tells all of what is left behind
    tokens = set(TOKEN.findall(repr(emulator.journal()))) | {result["token"]}
    assert any(t.startswith("tk") for t in tokens), tokens
    secrets = {"the password": PASSWORD, "the password's MD5": hashlib.md5(PASSWORD.encode()).hexdigest(),
               "the typed text": TYPED, "the typed text as keys": TYPED.upper()}
    secrets.update({"the token " + t: t for t in tokens})
    for what, secret in secrets.items():
        if _found(home, secret):
            problems.append("%s is kept in %s after sign-out" % (what, _found(home, secret)))

    # The typed keys, one by one, between the driver's marks in the program's log and its output.
    for where, text in (("log", _log_text(home)), ("output", output)):
        assert "e2e typing starts" in text and "e2e typing ends" in text, "the %s has no typing marks" % where
        typing = text.split("e2e typing starts", 1)[1].split("e2e typing ends", 1)[0]
        keys = [word for word in re.split(r"[^A-Za-z0-9]+", typing) if len(word) == 1 and word.upper() in TYPED.upper()]
        if keys:
            problems.append("the program's %s holds the typed keys %s" % (where, keys))

    # The copied text is kept, as the clipboard history keeps what is copied on the computer,
    # but only in the signed-in account's own history, readable by the user alone.
    history = os.path.join(".local", "share", "Orvocloud", "record-%s.json" % USER_ID)
    kept = ["%s (utf-8)" % history]
    if _found(home, COPIED) != kept:
        problems.append("the copied text is kept in %s, not only in %s" % (_found(home, COPIED), history))
    if COPIED in output:
        problems.append("the copied text is in the program's output")
    if os.path.exists(os.path.join(home, history)):
        mode = stat.S_IMODE(os.stat(os.path.join(home, history)).st_mode)
        if mode != 0o600:
            problems.append("the clipboard history of %s has mode %o" % (USER_ID, mode))

    # The next account to sign in on this computer sees none of it.
    result, output = program.run(emulator, OTHER_ACCOUNT, home=home)
    assert "error" not in result, result.get("error", "") + "\n" + output[-6000:]
    if result["history"] != 0:
        problems.append("%s sees %d rows of another account's clipboard history" % (OTHER_EMAIL, result["history"]))
    if _found(home, COPIED) != kept:
        problems.append("after %s's session the copied text is kept in %s" % (OTHER_EMAIL, _found(home, COPIED)))
    assert problems == [], "\n".join(problems)
