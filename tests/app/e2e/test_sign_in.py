import hashlib
import json
import os

import program

# Steps shared by the scenarios: wait for the sign-in window, enter an address.
START = r"""
            function () { return FluRouter.windows.length > 0 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                result.window = w.route
                result.title = w.title
                Driver.find(w.contentItem, "emailField").text = "%(email)s"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
"""

# After a sign-in: the identity left behind, and one more API request and
# one request to a host that is not the service's (its headers are checked).
AFTER = r"""
            function () { return accountModel.rowCount() > 0 ? true : 100 },
            function () {
                result.userId = String(SettingsHelper.get("userId", ""))
                result.mobilePhone = String(SettingsHelper.get("mobilePhone", ""))
                result.accounts = accountModel.rowCount()
                Network.get(AppConfig.apiHost + "/user/getUserInfo").go(Qt.createQmlObject(
                    "import Utils 1.0; NetworkCallable {}", driver))
                Network.get("%(foreign)s/elsewhere").go(Qt.createQmlObject("import Utils 1.0; NetworkCallable {}", driver))
                return true
            },
            pause(1500),
            function () { result.signInWindows = FluRouter.getWindowCount("/") },
"""


def _sign_in(emulator, steps):
    body = "        run([" + START % {"email": steps["email"]} + steps["middle"] \
        + AFTER % {"foreign": emulator.addresses["webHttp"]} + "function () { return true }])"
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    return result, output


def _headers(entry):
    return {k.lower(): v for k, v in entry["headers"].items()}


def _assert_signed_in(emulator, result, output, user_id, address):
    assert result["window"] == "/"
    assert result["title"] == "Orvocloud"
    assert result["userId"] == user_id
    assert result["mobilePhone"] == address
    assert result["accounts"] == 1
    assert result["signInWindows"] == 0

    info = emulator.journal(path="/ravcloud/api/user/getUserInfo")
    assert info, "the signed-in request reached the service"
    headers = _headers(info[-1])
    assert [name for name in ("pcversion", "clienttype", "channel", "suppliertype", "terminaltype",
                              "accept-language", "userid", "token") if name not in headers] == []
    assert headers["clienttype"] == "pc" and headers["terminaltype"] == "win" and headers["channel"] == "mac"
    assert headers["suppliertype"] == "0" and headers["userid"] == user_id
    token = headers["token"]
    assert token.startswith("tk")

    foreign = [e for e in emulator.journal(service="web") if e["path"] == "/elsewhere"]
    assert len(foreign) == 1
    assert "token" not in _headers(foreign[0]) and "userid" not in _headers(foreign[0])

    # The credential never reaches the program's output, logs or settings files.
    assert token not in output
    home = program.last_home()
    for folder, _, files in os.walk(home):
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                assert token.encode() not in f.read(), os.path.join(folder, name)

    levels = [e for e in emulator.journal(path="/ravcloud/api/configure/getSystemConfig")
              if e["query"].get("configKey") == "stream_resolution_list"]
    assert len(levels) == 1


def test_password_sign_in(emulator):
    middle = r"""
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/sign-in-password.png"))
                Driver.find(w.contentItem, "passwordField").text = "Passw0rd!"
                Driver.find(w.contentItem, "passwordLoginButton").clicked()
            },
"""
    result, output = _sign_in(emulator, {"email": "tester@orvo.test", "middle": middle})
    login = emulator.journal(path="/ravcloud/api/user/login")
    assert len(login) == 1
    body = json.loads(login[0]["body"])
    assert body["loginType"] == 1
    assert body["password"] == hashlib.md5(b"Passw0rd!").hexdigest()
    assert body["code"] == ""
    assert body["cpu"] and body["gpu"]  # the hardware facts of this computer, "unknown" at worst
    assert "Passw0rd!" not in output
    _assert_signed_in(emulator, result, output, "10001", "tester@orvo.test")


def test_registration_by_code_through_the_captcha_page(emulator):
    middle = r"""
            function () { return FluRouter.windows[0].currentPage === 2 ? true : 100 },
            function () {
                const popup = Driver.find(FluRouter.windows[0].contentItem, "captchaPopup")
                return popup && popup.opened ? true : 100
            },
            function () {
                const web = Driver.find(FluRouter.windows[0].contentItem, "captchaWeb")
                return web && !web.loading && web.url.toString().indexOf("/captcha/") > 0 ? true : 100
            },
            function () {
                // The page answers through the real page bridge, as a solved captcha does.
                Driver.find(FluRouter.windows[0].contentItem, "captchaWeb").runJavaScript("verify()")
            },
            function () { return FluRouter.windows[0].cloudCodeSent ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                w.contentItem.grabToImage(r => r.saveToFile(artifacts + "/sign-in-code.png"))
                result.registration = !w.isFromPasswordLogin
                Driver.find(w.contentItem, "codeInput").text = "123456"
            },
"""
    result, output = _sign_in(emulator, {"email": "newcomer@orvo.test", "middle": middle})
    assert result["registration"], "a new address registers"
    check = emulator.journal(path="/ravcloud/api/user/checkEmail")
    assert len(check) == 1 and check[0]["query"]["mobilePhone"] == "newcomer@orvo.test"
    sms = emulator.journal(path="/ravcloud/api/sms/smsSend")
    assert len(sms) == 1
    sms_body = json.loads(sms[0]["body"])
    assert sms_body["smsType"] == 2 and sms_body["captchaVerifyParam"] == "emu-captcha-ok"
    login = emulator.journal(path="/ravcloud/api/user/login")
    assert len(login) == 1
    body = json.loads(login[0]["body"])
    assert body["loginType"] == 0 and body["verifyCode"] == "123456"
    assert body["password"] == hashlib.md5(b"123456").hexdigest()
    _assert_signed_in(emulator, result, output, result["userId"], "newcomer@orvo.test")


def test_wrong_password_shows_the_service_message(emulator):
    body = "        run([" + START % {"email": "tester@orvo.test"} + r"""
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "passwordField").text = "wrong"
                Driver.find(w.contentItem, "passwordLoginButton").clicked()
            },
            function () { return Driver.find(FluRouter.windows[0].contentItem, "notice_error") ? true : 100 },
            function () {
                result.page = FluRouter.windows[0].currentPage
                result.userId = String(SettingsHelper.get("userId", ""))
            }
        ])"""
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["page"] == 1
    assert result["userId"] == ""
