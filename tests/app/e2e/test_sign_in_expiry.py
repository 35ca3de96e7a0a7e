"""A sign-in that expires at the service while the main window is open: a click on 刷新 sends the
device-list and the user-information requests, and each reply says so; the periodic refresh sends the
list request alone."""
import json

import pytest

import program

PATHS = {"list": "/ravcloud/api/userEquipment/list", "user": "/ravcloud/api/user/getUserInfo"}
# How the expired token reaches the service, and the requests that then go out.
CLICK = 'Driver.find(main.contentItem, "refreshButton").clicked()'
PERIODIC = "main.deviceLoader.reqRefreshList()"  # as the list timer asks, without the indicator

BODY = r"""
        let main = null
        const control = %(control)s
        let expired = 0
        const signInWindows = () => FluRouter.getWindowCount("/")
        result.signInWindowsSeen = 0
        const sample = () => { result.signInWindowsSeen = Math.max(result.signInWindowsSeen, signInWindows()) }
        const answered = path => repliesAfter.filter(e => e.path === path).length
        let repliesAfter = []
        let journalAsked = false
        run([""" + program.sign_in_to_main_window() + r"""
            function () {
                result.signInWindowsBefore = signInWindows()
                const xhr = new XMLHttpRequest()
                xhr.onreadystatechange = () => { if (xhr.readyState === XMLHttpRequest.DONE) expired = xhr.status || -1 }
                xhr.open("DELETE", control + "/state/signInTokens")
                xhr.send()
            },
            function () {
                if (expired === 0) return 50
                if (expired !== 200) throw new Error("the emulator did not expire the sign-in: " + expired)
                // Nothing from before the expiry counts.
                const xhr = new XMLHttpRequest()
                xhr.open("DELETE", control + "/journal")
                xhr.send()
            },
            // No list request of the sign-in still in flight, which would hold the click's back.
            function () { return expired === 200 && !main.deviceLoader.listRefreshInFlight ? true : 50 },
            pause(300),
            function () { %(refresh)s },
            // The requests answered (2017) ...
            function () {
                sample()
                if (!journalAsked) {
                    journalAsked = true
                    const xhr = new XMLHttpRequest()
                    xhr.onreadystatechange = () => {
                        if (xhr.readyState !== XMLHttpRequest.DONE) return
                        try { repliesAfter = JSON.parse(xhr.responseText) } catch (e) { repliesAfter = [] }
                        journalAsked = false
                    }
                    xhr.open("GET", control + "/journal?kind=http&service=api")
                    xhr.send()
                }
                const sent = %(sent)s.map(path => answered(path))
                result.waiting = { sent: sent, signInWindows: signInWindows() }
                return sent.every(n => n > 0) && signInWindows() > 0 ? true : 50
            },
            // ... and the program given its time to act on both.
            (function () {
                let until = 0
                return function () {
                    if (until === 0) until = Date.now() + 3000
                    sample()
                    return Date.now() < until ? 50 : true
                }
            })(),
            function () {
                result.mainWindows = FluRouter.getWindowCount("/main")
                result.token = String(SettingsHelper.get("token", ""))
                console.log("E2E-RESULT " + JSON.stringify(result))
                const signIn = FluRouter.getWindows("/")[0]
                signIn.contentItem.grabToImage(r => r.saveToFile(artifacts + "/sign-in-expired.png"))
            },
            pause(300),
            // Closing the sign-in window of a user who is signed out ends the program.
            function () { Driver.find(FluRouter.getWindows("/")[0].contentItem, "closeButton").clicked() },
            pause(60000),
            function () { throw new Error("the program still runs after its sign-in window was closed") },
        ])"""


@pytest.mark.parametrize("refresh, sent", [(CLICK, ["list", "user"]), (PERIODIC, ["list"])],
                         ids=["the refresh button", "the periodic refresh"])
def test_an_expired_sign_in_opens_one_sign_in_window_whose_close_ends_the_program(emulator, refresh, sent):
    body = BODY % {"control": json.dumps(emulator.addresses["control"]), "refresh": refresh,
                   "sent": json.dumps([PATHS[s] for s in sent])}
    result, output = program.run(emulator, body, timeout=150)
    assert "error" not in result, "%s %s\n%s" % (result.get("error"), result.get("waiting"), output[-4000:])
    assert result["signInWindowsBefore"] == 0, result
    assert result["signInWindowsSeen"] == 1, \
        "one expired sign-in opened %d sign-in windows" % result["signInWindowsSeen"]
    assert result["mainWindows"] == 0, result
    assert result["token"] == "", "the expired token was kept"
    assert output.count(program.RESULT_MARK) == 1, "the program went on after its sign-in window was closed:\n" + \
        output[-3000:]
