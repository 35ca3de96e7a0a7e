import QtQuick
import QtTest
import "../../../../app/qml"

// The share state over recorded requests: only matching answers are facts, and an
// unknown outcome stays pending until it is resumed with the same request id.
Item {
    id: root
    width: 600
    height: 600
    Component { id: stateComponent; DeviceShareState {} }
    Component { id: popupComponent; DeviceSharePopup {} }

    TestCase {
        name: "DeviceShareState"
        when: windowShown

        property var sent: []
        property var replies: []
        readonly property real t0: 1700000000000
        readonly property var pad: ({ equipmentId: 42, padCode: "AC42" })

        function make() {
            SettingsHelper.save("userId", "10001")
            SettingsHelper.save("teamId", 0)
            sent = []
            replies = []
            const s = createTemporaryObject(stateComponent, root)
            let n = 0
            s.newRequestId = () => "req-" + (++n)
            s.localNow = () => t0
            s.makeRequest = (path, body) => {
                sent.push({ path: path, body: body })
                return Network.postBody("http://127.0.0.1:9/" + path)
            }
            s.requests.start = (params, reply) => replies.push(reply)
            return s
        }
        function answer(i, object) {
            replies[i].success(typeof object === "string" ? object : JSON.stringify(object))
            replies[i].finish()
        }
        function fact(extra) {
            return Object.assign({ found: true, equipmentId: 42, padCode: "AC42", canCreate: true, canClose: false,
                                   shareStatus: "UNSHARED", deviceExpireAt: t0 + 10 * 86400000, supplierType: "5" }, extra || {})
        }
        function current(f) { return { code: 200, data: { currentStates: [f], responseTime: t0 + 5000 } } }
        function result(code, success, replayed) {
            return { code: 200, data: { results: [{ equipmentId: 42, success: success, code: code, message: "m-" + code }],
                                        replayed: replayed === true,
                                        summary: { total: 1, success: success ? 1 : 0, failed: success ? 0 : 1 } } }
        }

        function test_state_answers_data() {
            return [
                { tag: "valid", reply: current(fact()), ok: true },
                { tag: "text id", reply: current(fact({ equipmentId: "42" })), ok: false },
                { tag: "other device", reply: current(fact({ padCode: "AC43" })), ok: false },
                { tag: "not found", reply: current(fact({ found: false })), ok: false },
                { tag: "shared without id", reply: current(fact({ shareStatus: "SHARED", shareExpireAt: t0 + 1000 })), ok: false },
                { tag: "no time", reply: { code: 200, data: { currentStates: [fact()] } }, ok: false },
                { tag: "two facts", reply: { code: 200, data: { currentStates: [fact(), fact()], responseTime: t0 } }, ok: false },
                { tag: "service error", reply: { code: 500, msg: "down" }, ok: false, message: "down" },
                { tag: "not json", reply: "<html>", ok: false },
            ]
        }
        function test_state_answers(data) {
            const s = make()
            s.openFor(pad)
            compare(sent[0].path, "devices/current")
            compare(sent[0].body, { targets: [{ equipmentId: 42, padCode: "AC42" }] })
            answer(0, data.reply)
            compare(s.current !== null, data.ok)
            if (data.ok) compare(s.serverOffset, 5000)
            else compare(s.errorMessage, data.message || "Unable to load sharing status")
        }

        function test_invalid_targets() {
            const s = make()
            s.openFor({ equipmentId: "x", padCode: "AC1" })
            compare(s.errorMessage, "Unable to load sharing status")
            compare(sent.length, 0)
        }

        function test_create_reads_again_then_sends_and_already_shared_counts() {
            const s = make()
            s.openFor(pad)
            answer(0, current(fact()))
            s.change(true, { mode: "device_expiry" })
            compare(sent[1].path, "devices/current")
            answer(1, current(fact()))
            compare(sent[2].path, "create")
            compare(sent[2].body, { requestId: "req-1", targets: [{ equipmentId: 42, padCode: "AC42" }],
                                    expires: { mode: "device_expiry" } })
            answer(2, result("ALREADY_SHARED", true, true))
            compare(s.pending, null)
            compare(sent[3].path, "devices/current")
            answer(3, current(fact({ shareStatus: "SHARED", shareId: 9, shareExpireAt: t0 + 3600000, canCreate: false,
                                     canClose: true })))
            compare(s.current.shareStatus, "SHARED")
            compare(s.errorMessage, "")
        }

        function test_unknown_outcome_stays_pending_and_resumes_with_the_same_id() {
            const s = make()
            s.openFor(pad)
            answer(0, current(fact()))
            s.change(true, { mode: "custom", expireTime: t0 + 7200000 })
            answer(1, current(fact()))
            answer(2, "timeout page")
            verify(s.pending !== null)
            compare(s.errorMessage, "Unable to confirm the operation")
            // a change while pending sends nothing
            s.change(true, { mode: "device_expiry" })
            compare(sent.length, 3)
            s.submitPending()
            compare(sent[3].path, "create")
            compare(sent[3].body.requestId, sent[2].body.requestId)
            // the intent survives a reopening of the same device
            s.openFor(pad)
            verify(s.pending !== null)
        }

        function test_refusal_with_a_reason_drops_the_intent() {
            const s = make()
            s.openFor(pad)
            answer(0, current(fact()))
            s.change(true, { mode: "device_expiry" })
            answer(1, current(fact()))
            answer(2, { code: 409, msg: "quota", reasonCode: "QUOTA" })
            compare(s.pending, null)
            compare(s.errorMessage, "quota")
        }

        function test_close_with_a_changed_share_is_refused() {
            const s = make()
            const spy = createTemporaryObject(spyComponent, root, { target: s, signalName: "shareClosed" })
            const sharedFact = id => fact({ shareStatus: "SHARED", shareId: id, shareExpireAt: t0 + 3600000,
                                            canCreate: false, canClose: true })
            s.openFor(pad)
            answer(0, current(sharedFact(9)))
            s.change(false)
            answer(1, current(sharedFact(10)))
            compare(s.errorMessage, "Sharing status changed. Review it and try again.")
            compare(sent.length, 2)
            // the fresh share closes
            s.change(false)
            answer(2, current(sharedFact(10)))
            compare(sent[3].path, "close")
            compare(sent[3].body.targets[0].expectedShareId, 10)
            answer(3, result("OK", true))
            answer(4, current(fact()))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "AC42")
        }

        function test_answers_after_a_team_change_are_void() {
            const s = make()
            s.openFor(pad)
            SettingsHelper.save("teamId", 5)
            answer(0, current(fact()))
            compare(s.current, null)
        }

        function test_custom_expiry_beyond_the_device_is_refused() {
            const s = make()
            s.openFor(pad)
            answer(0, current(fact({ deviceExpireAt: t0 + 3600000 })))
            s.change(true, { mode: "custom", expireTime: t0 + 7200000 })
            answer(1, current(fact({ deviceExpireAt: t0 + 3600000 })))
            verify(s.errorMessage.startsWith("Expiration time  "))
            compare(sent.length, 2)
        }

        function test_popup_link_rules_data() {
            return [
                { tag: "https", url: "HTTPS://x.test/s/1", link: "HTTPS://x.test/s/1" },
                { tag: "path", url: "/s/abc", link: AppConfig.webHost + "/s/abc" },
                { tag: "relative", url: "s/abc", link: AppConfig.webHost + "/s/abc" },
                { tag: "scheme relative", url: "//evil.test/x", link: "" },
                { tag: "other scheme", url: "javascript:alert(1)", link: "" },
            ]
        }
        function test_popup_link_rules(data) {
            const popup = createTemporaryObject(popupComponent, root, { device: pad })
            compare(popup.linkOf(data.url), data.link)
        }

        function test_popup_shows_the_shared_link_and_presets_an_hour() {
            make()
            const popup = createTemporaryObject(popupComponent, root, { device: pad })
            popup.shareState.localNow = () => t0
            popup.shareState.requests.start = (params, reply) => replies.push(reply)
            popup.open()
            compare(replies.length, 1)
            answer(0, current(fact()))
            compare(popup.selectedHours, 1)
            compare(popup.selectedExpiry, t0 + 5000 + 3600000)
            popup.pickDate(t0 + 100 * 86400000)
            compare(popup.selectedExpiry, t0 + 10 * 86400000)
            compare(popup.shareState.errorMessage, "Adjusted to the cloud phone's expiration time")
            popup.shareState.refresh()
            answer(1, current(fact({ shareStatus: "SHARED", shareId: 3, shareExpireAt: t0 + 3600000,
                                     canCreate: false, canClose: true, shareUrl: "/screen/s/3" })))
            compare(popup.link, AppConfig.webHost + "/screen/s/3")
        }
    }
    Component { id: spyComponent; SignalSpy {} }
}
