"""The sister edition's sign-in window, opened in the real program against the emulator."""
import json

import program

# The window of the sister edition on a route of its own, instead of the edition's.
OPEN = r"""
            function () { return FluRouter.windows.length > 0 ? true : 100 },
            function () {
                const routes = FluRouter.routes
                routes["/sister"] = "qrc:/qml/LoginWindowQuillphone.qml"
                FluRouter.routes = routes
                FluRouter.closeAllWindowsSync("/")
                FluRouter.navigate("/sister", { switchAccount: false })
            },
            function () { return W() && W().visible ? true : 100 },
"""


def _address(email):
    return r"""
            function () {
                W().showPage(0)
                Driver.find(W().contentItem, "emailField").text = "%s"
                W().submitEmail()
            },
""" % email


def test_sister_window_address_check_countdowns_and_password_sign_in(emulator):
    body = "        const W = () => FluRouter.getWindows(\"/sister\")[0]\n        run([" + OPEN + _address("tester@orvo.test") + r"""
            function () { return W().currentPage === 1 ? true : 100 },
            function () {
                result.known = { page: W().currentPage, twoFactor: W().has2FA }
                // Countdowns of the old address do not hold the new one back.
                W().verifyCodeCountdown = 40
                W().resetCodeCountdown = 40
            },
""" + _address("newcomer@orvo.test") + r"""
            function () { return W().currentPage === 2 ? true : 100 },
            function () {
                result.fresh = { page: W().currentPage, countdown: W().verifyCodeCountdown,
                                 resetCountdown: W().resetCodeCountdown, sent: W().verifyCodeSent,
                                 invitation: W().canEnterInvitationCode,
                                 invitationShown: Driver.find(W().contentItem, "invitationField").visible }
            },
""" + _address("twofa@orvo.test") + r"""
            function () { return W().currentPage === 1 ? true : 100 },
            function () { result.twoFactor = W().has2FA },
""" + _address("tester@orvo.test") + r"""
            function () { return W().currentPage === 1 && !W().has2FA ? true : 100 },
            function () {
                Driver.find(W().contentItem, "passwordField").text = "Passw0rd!"
                W().passwordLogin()
            },
            function () { return FluRouter.getWindowCount("/main") === 1 ? true : 100 },
            function () { result.userId = String(SettingsHelper.get("userId", "")) },
        ])"""
    result, output = program.run(emulator, body, timeout=120)
    assert "error" not in result, result.get("error", "") + "\n" + output[-4000:]
    assert result["known"] == {"page": 1, "twoFactor": False}
    assert result["fresh"] == {"page": 2, "countdown": 0, "resetCountdown": 0, "sent": False,
                               "invitation": False, "invitationShown": False}
    assert result["twoFactor"] is True
    assert result["userId"] == "10001"
    checks = [e["query"].get("mobilePhone") for e in emulator.journal(path="/ravcloud/api/user/checkEmail")]
    assert checks == ["tester@orvo.test", "newcomer@orvo.test", "twofa@orvo.test", "tester@orvo.test"]
    logins = emulator.journal(path="/ravcloud/api/user/login")
    assert len(logins) == 1
    sent = json.loads(logins[0]["body"])
    assert sent["loginType"] == 1 and sent["mobilePhone"] == "tester@orvo.test"
