import os
import subprocess

import pytest

import program

# Signs in (ticking "remember" when asked), waits for the main window, records the session
# token, signs out when asked, then ends the program.
SIGN_IN_THEN = r"""
        run([
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "emailField") ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "emailField").text = "tester@orvo.test"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                const box = Driver.find(w.contentItem, "rememberCheckBox")
                box.checked = %(remember)s
                box.clicked()
                Driver.find(w.contentItem, "passwordField").text = "Passw0rd!"
                Driver.find(w.contentItem, "passwordLoginButton").clicked()
            },
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { return baseModel.rowCount() > 0 ? true : 100 },
            pause(1500),
            function () {
                result.token = String(SettingsHelper.get("token", ""))
                if (%(signOut)s) {
                    const main = FluRouter.getWindows("/main")[0]
                    Driver.find(main.contentItem, "accountActions").accountMenuItem("logout")
                }
            },
            function () { return %(signOut)s && FluRouter.getWindowCount("/main") > 0 ? 100 : true },
            pause(1000),
        ])"""


def files_holding(root, needle):
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    if needle in f.read():
                        found.append(os.path.relpath(path, root))
            except OSError:
                pass
    return found


def keyring_holds(token):
    listing = subprocess.run(["secret-tool", "search", "--all", "--unlock", "xdg:schema", "org.qt.keychain"],
                             capture_output=True, text=True, timeout=30)
    return token in listing.stdout + listing.stderr


@pytest.mark.parametrize("remember,sign_out,kept", [
    (True, False, True),     # a remembered sign-in keeps its token for the next start
    (False, False, False),   # not remembered: nothing is left after the program ends
    (True, True, False),     # signed out: nothing is left even though it was remembered
], ids=["remembered", "not-remembered", "signed-out"])
def test_no_token_of_a_finished_session_is_left_in_any_store(emulator, remember, sign_out, kept):
    body = SIGN_IN_THEN % {"remember": "true" if remember else "false", "signOut": "true" if sign_out else "false"}
    result, output = program.run(emulator, body, extra_env={"ORVO_QT_E2E_PROFILE": "disk"}, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    token = result["token"]
    assert len(token) >= 8
    on_disk = files_holding(program.last_home(), token.encode())
    if kept:
        assert keyring_holds(token)
        assert any("Cookies" in path for path in on_disk), on_disk
    else:
        assert not keyring_holds(token)
        assert on_disk == []
