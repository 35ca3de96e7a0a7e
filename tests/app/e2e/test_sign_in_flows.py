import time
import urllib.parse

import program


def _ok(result, output):
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]


def test_browser_sign_in_polls_until_the_service_knows_the_user(emulator):
    def finish_in_browser(emu):
        # Let the program poll a few times while the user is still "in the browser".
        deadline = time.time() + 30
        while time.time() < deadline and len(emu.journal(path="/ravcloud/api/user/googleUserByUUID")) < 3:
            time.sleep(0.2)
        started = emu.journal(path="/ravcloud/api/user/googleUserByUUID")
        if started:
            code = started[0]["query"]["uuid"]
            emu.request("web", "GET", "/login/complete?uuid=%s&account=tester%%40orvo.test" % code, plain=True)

    body = r"""
        run([
            function () { return FluRouter.windows.length > 0 ? true : 100 },
            function () { FluRouter.windows[0].cloudThirdLogin(0) },
            function () { return accountModel.rowCount() > 0 ? true : 100 },
            pause(2500),
            function () {
                result.userId = String(SettingsHelper.get("userId", ""))
                result.signInWindows = FluRouter.getWindowCount("/")
            }
        ])"""
    result, output = program.run(emulator, body, during=finish_in_browser, timeout=120)
    _ok(result, output)
    assert result["userId"] == "10001"
    assert result["signInWindows"] == 0
    polls = emulator.journal(path="/ravcloud/api/user/googleUserByUUID")
    assert len(polls) >= 4
    # Polling stopped with the success: nothing came after the window went away.
    last = polls[-1]["time"]
    assert all(e["time"] <= last for e in emulator.journal(path="/ravcloud/api/user/googleUserByUUID"))
    opened = program.opened_urls()
    assert len(opened) == 1
    url = urllib.parse.urlsplit(opened[0])
    query = urllib.parse.parse_qs(url.query)
    assert url.path == "/o/oauth2/v2/auth"
    assert query["response_type"] == ["token"]
    assert query["redirect_uri"][0].endswith("/login/google")
    assert '"code":"%s"' % polls[0]["query"]["uuid"] in query["state"][0]


def test_remembered_sign_in_opens_the_main_window_directly(emulator):
    sign_in = r"""
        run([
            function () { SettingsHelper.save("isRemember", "1") },
""" + program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () { return accountModel.rowCount() > 0 ? true : 100 },
            pause(1500),
        ])"""
    result, output = program.run(emulator, sign_in, timeout=90)
    _ok(result, output)
    home = program.last_home()
    emulator.clear_journal()
    again = r"""
        run([
            pause(2500),
            function () {
                result.signInWindows = FluRouter.getWindowCount("/")
                result.userId = String(SettingsHelper.get("userId", ""))
            }
        ])"""
    result, output = program.run(emulator, again, home=home, timeout=90)
    _ok(result, output)
    assert result["signInWindows"] == 0
    assert result["userId"] == "10001"
    assert emulator.journal(path="/ravcloud/api/user/checkEmail") == []
    assert emulator.journal(path="/ravcloud/api/user/login") == []


def test_a_code_reply_after_the_address_changed_changes_nothing(emulator):
    emulator.add_fault(service="api", path="/ravcloud/api/sms/smsSend", delayMs=2500)
    body = r"""
        run([
            function () { return FluRouter.windows.length > 0 ? true : 100 },
            function () {
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "emailField").text = "first-new@orvo.test"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () { return FluRouter.windows[0].currentPage === 2 ? true : 100 },
            function () {
                const popup = Driver.find(FluRouter.windows[0].contentItem, "captchaPopup")
                return popup && popup.opened ? true : 100
            },
            function () {
                // the captcha is solved, the code request is on its way (delayed)
                const w = FluRouter.windows[0]
                Driver.find(w.contentItem, "captchaPopup").captchaVerified({ captchaVerifyParam: "emu-captcha-ok" })
                Driver.find(w.contentItem, "captchaPopup").close()
                w.showPage(0)
                Driver.find(w.contentItem, "emailField").text = "tester@orvo.test"
                Driver.find(w.contentItem, "checkEmailButton").clicked()
            },
            function () { return FluRouter.windows[0].currentPage === 1 ? true : 100 },
            pause(4000),
            function () {
                const w = FluRouter.windows[0]
                result.page = w.currentPage
                result.email = w.currentEmail
                result.codeSent = w.cloudCodeSent
                result.countdown = w.verifyCodeCountdown
            }
        ])"""
    result, output = program.run(emulator, body, timeout=120)
    _ok(result, output)
    assert len(emulator.journal(path="/ravcloud/api/sms/smsSend")) == 1
    assert result == {**result, "page": 1, "email": "tester@orvo.test", "codeSent": False, "countdown": 0}
