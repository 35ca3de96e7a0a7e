import QtQuick
import QtQuick.Window
import QtTest
import "../../../../app/qml"

// The new-user benefits watcher, the check-in and reward popups, the promotion video page.
Item {
    id: root
    width: 1000
    height: 800
    Component { id: benefitsComponent; NewUserBenefitsState {} }
    Component { id: rewardComponent; RewardPopup {} }
    Component { id: checkInComponent; CheckInPopup {} }
    Component { id: promoComponent; PromoVideoView {} }

    TestCase {
        name: "Promotions"
        when: windowShown

        property var calls: []
        property real clockNow: 1000000
        function benefits(props) {
            calls = []
            SettingsHelper.save("userId", "10001")
            SettingsHelper.save("token", "tok-a")
            const b = createTemporaryObject(benefitsComponent, root, Object.assign({
                projectName: "orvocloud", channel: "mac",
                clock: () => clockNow, transport: callable => calls.push(callable) }, props || {}))
            return b
        }
        function reply(data, code) { return JSON.stringify({ code: code === undefined ? 200 : code, data: data }) }

        function test_benefits_move_the_remaining_time_onto_the_local_clock() {
            const b = benefits()
            compare(calls.length, 0)          // not polling yet
            b.polling = true
            compare(calls.length, 1)
            verify(b.pending)
            b.refresh()
            compare(calls.length, 1)          // one at a time
            // the service's clock is a day ahead: only the difference counts
            b.applyReply(reply({ visible: true, serverTime: clockNow + 86400000, expiresAt: clockNow + 86400000 + 5000 }))
            verify(b.eligible)
            compare(b.expiresAt, clockNow + 5000)
            verify(b.entryVisible)
            clockNow += 5000
            const tick = findChild(b, "benefitsTick")
            tryVerify(() => !b.eligible, 3000)
            verify(!b.entryVisible)
            clockNow = 1000000
        }

        function test_benefits_refusals_and_another_account() {
            const b = benefits({ polling: true })
            compare(calls.length, 1)
            SettingsHelper.save("token", "tok-b")   // another sign-in while the request runs
            b.applyReply(reply({ visible: true, serverTime: 1, expiresAt: 100000 }))
            verify(!b.eligible)
            compare(calls.length, 2)                 // asked again for the new account
            compare(b.requestToken, "tok-b")
            b.applyReply(reply({ visible: false, serverTime: 1, expiresAt: 100000 }))
            verify(!b.eligible)
            b.refresh()
            b.applyReply(reply({ visible: true, serverTime: "x", expiresAt: 100000 }))
            verify(!b.eligible)
            compare(b.expiresAt, 0)
            b.refresh()
            b.applyReply(reply(null, 500))
            verify(!b.eligible)
            b.refresh()
            b.applyFailure()
            verify(!b.pending && !b.eligible)
            SettingsHelper.save("token", "")
            b.refresh()
            compare(calls.length, 5)
        }

        function test_benefits_editions() {
            compare(benefits({ projectName: "quillphone" }).supported, true)
            compare(benefits({ channel: "tarncloud" }).supported, false)
            compare(benefits({ channel: "a001" }).supported, false)
            compare(benefits({ projectName: "halvocloud" }).supported, false)
        }

        function test_reward_hours() {
            const sent = []
            const p = createTemporaryObject(rewardComponent, root)
            compare(p.remainingHours, 2)
            p.applyReply(reply({ configValue: "90" }))
            compare(p.remainingHours, 1.5)
            compare(p.hoursText(p.remainingHours), "1.5")
            p.applyReply(reply({ configValue: "120" }))
            compare(p.hoursText(p.remainingHours), "2")
            p.applyReply(reply({ configValue: "ninety" }))
            compare(p.remainingHours, 2)
            p.open()
            tryCompare(p, "opened", true)
            verify(findChild(p.contentItem, "rewardHours").text.indexOf(">2</span> 小时 可领取") >= 0)
            let claimed = 0
            p.claimClicked.connect(() => claimed++)
            findChild(p.contentItem, "rewardClaim").clicked()
            compare(claimed, 1)
            verify(!p.visible)
        }

        function test_check_in_buttons() {
            const p = createTemporaryObject(checkInComponent, root, { rewardAmount: 30 })
            const got = []
            p.checkInClicked.connect(() => got.push("checkin"))
            p.laterClicked.connect(() => got.push("later"))
            p.open()
            tryCompare(p, "opened", true)
            compare(findChild(p.contentItem, "checkInReward").text, "30")
            root.Window.window.contentItem.grabToImage(r => r.saveToFile(artifactDir + "/check-in-popup.png"))
            wait(50)
            findChild(p.contentItem, "checkInLater").clicked()
            verify(!p.visible)
            p.open()
            findChild(p.contentItem, "checkInNow").clicked()
            compare(got, ["later", "checkin"])
        }

        function test_promotion_page_plays_only_with_an_empty_list() {
            const sent = []
            const v = createTemporaryObject(promoComponent, root, { width: 900, height: 760,
                                                                  transport: callable => sent.push(callable) })
            const builtIn = v.quickStartVideoUrl
            v.deviceListEmpty = false
            compare(sent.length, 0)
            v.deviceListEmpty = true
            compare(sent.length, 1)
            verify(v.videoUrlRequested)
            v.applyReply(reply({ videoUrls: ["http://127.0.0.1:9/scene.mp4"], quickStartVideoUrls: [] }))
            compare(v.sceneVideoUrl, "http://127.0.0.1:9/scene.mp4")
            compare(v.quickStartVideoUrl, builtIn)
            compare(v.focusedPlayer, v.scenePlayer)
            // the second request never goes out
            v.deviceListEmpty = false
            v.deviceListEmpty = true
            compare(sent.length, 1)
            // quick tab changes start only the last tab's video
            v.guideTabIndex = 1
            v.guideTabIndex = 0
            v.guideTabIndex = 1
            tryCompare(v, "focusedPlayer", v.quickStartPlayer)
            compare(findChild(v, "promoHeading").text, "随时随地远程操控你的云手机")
            v.deviceListEmpty = false
            verify(!v.scenePlayer.playing && !v.quickStartPlayer.playing)
        }
    }
}
