"""The service's notices at sign-in, with an update on offer: the update popup stays on top and takes the pointer's
click while the notice waits under it; a notice read once is not shown again, at the next request nor after a
restart; an activity without a picture opens no popup."""
import program
from orvo_emulator.harness import EmulatorProcess

NOTICE = "Emulator notice"  # the fixture's "系统公告"; its "活动" has no picture

OPENING = program.password_sign_in("tester@orvo.test", "Passw0rd!") + r"""
            function () {
                if (FluRouter.getWindowCount("/main") !== 1) return 100
                main = FluRouter.getWindows("/main")[0]
                main.listTimers.phoneListTimer.stop()
            },
"""

FIRST = r"""
        const tc = Qt.createQmlObject("import QtTest; TestCase { when: false }", driver)
        let main = null
        const find = name => Driver.find(main.contentItem, name)
        let asked = 0
        run([""" + OPENING + r"""
            // Both the update and the notice arrive from the requests of the window's start.
            function () { return find("upgradePopup").opened && find("mainDialog").opened ? true : 100 },
            function () {
                result.noticeText = Driver.shownTexts(find("mainDialog").contentItem)
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/notice-and-update.png"))
                const later = Driver.find(find("upgradePopup").contentItem, "upgradeLater")
                tc.mouseClick(later, later.width / 2, later.height / 2)
            },
            function () {
                result.updateClosedByClick = !find("upgradePopup").opened
                result.noticeStillOpen = find("mainDialog").opened
            },
            function () { Driver.find(find("mainDialog").contentItem, "positiveButton").clicked() },
            // The activity popup would open at once with the notice's close.
            function () { result.activityOpened = find("activityPopup").opened },
            // The next request of the same account: the notice was read.
            function () {
                main.activityListModelChanged.connect(() => asked += 1)
                main.requests.reqActivityList()
            },
            function () { return asked > 0 ? true : 50 },
            function () { result.noticeAgain = find("mainDialog").opened || find("activityPopup").opened },
        ])
"""

RESTARTED = r"""
        let main = null
        const find = name => Driver.find(main.contentItem, name)
        let asked = 0
        run([""" + OPENING + r"""
            function () { main.activityListModelChanged.connect(() => asked += 1) },
            // the reply of the start's request, or of one asked here should that one have come first
            function () {
                if (asked > 0) return true
                main.requests.reqActivityList()
                return 2000
            },
            function () { result.noticeAgain = find("mainDialog").opened || find("activityPopup").opened },
        ])
"""


def test_the_update_stays_on_top_and_a_read_notice_does_not_come_back():
    path = program.fixture_offering_an_update()
    with EmulatorProcess(fixture=path) as emulator:
        result, output = program.run(emulator, FIRST, timeout=150)
        assert "error" not in result, result.get("error", "") + "\n" + str(result) + "\n" + output[-4000:]
        assert any(NOTICE in text for text in result["noticeText"]), result["noticeText"]
        assert result["updateClosedByClick"] is True, "a click on the update's \"later\" did not reach it"
        assert result["noticeStillOpen"] is True, "the notice waits under the update"
        assert result["activityOpened"] is False, "an activity without a picture opened its popup"
        assert result["noticeAgain"] is False, "the notice read a moment ago came again"

        home = program.last_home()
        result, output = program.run(emulator, RESTARTED, timeout=150, home=home)
        assert "error" not in result, result.get("error", "") + "\n" + str(result) + "\n" + output[-4000:]
        assert result["noticeAgain"] is False, "the notice read before the restart came again"
