import hashlib
import json

import program

SIGN_IN = r"""
        run([
            function () { return FluRouter.windows.length > 0 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                result.window = w.route
                result.title = w.title
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/sign-in.png"))
                Driver.find(w.contentItem, "emailField").text = "%(email)s"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "passwordField").text = "%(password)s"
                Driver.find(w.contentItem, "passwordLoginButton").clicked()
            },
            function () { return accountModel.rowCount() > 0 ? true : 100 },
            function () {
                result.userId = String(SettingsHelper.get("userId", ""))
                result.mobilePhone = String(SettingsHelper.get("mobilePhone", ""))
                result.accounts = accountModel.rowCount()
            }
        ])
"""


def test_password_sign_in_stores_the_identity(emulator):
    result, output = program.run(emulator, SIGN_IN % {"email": "tester@orvo.test", "password": "Passw0rd!"})
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["window"] == "/"
    assert result["title"] == "Orvocloud"
    assert result["userId"] == "10001"
    assert result["mobilePhone"] == "tester@orvo.test"
    assert result["accounts"] == 1

    check = emulator.journal(path="/ravcloud/api/user/checkEmail")
    assert len(check) == 1
    login = emulator.journal(path="/ravcloud/api/user/login")
    assert len(login) == 1
    body = json.loads(login[0]["body"])
    assert body["loginType"] == 1
    assert body["password"] == hashlib.md5(b"Passw0rd!").hexdigest()
    headers = {k.lower(): v for k, v in login[0]["headers"].items()}
    for name in ("pcversion", "clienttype", "channel", "suppliertype", "terminaltype", "accept-language",
                 "userid", "token"):
        assert name in headers, name
    assert headers["clienttype"] == "pc"
    assert headers["terminaltype"] == "win"
    assert headers["channel"] == "mac"
    assert "Passw0rd!" not in output
