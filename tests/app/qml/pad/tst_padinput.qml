import QtQuick
import QtTest
import "../../../../app/qml"
import "../../../../app/qml/PadRules.js" as Rules

Item {
    id: root
    property real clock: 0
    property var sent: []

    QtObject {
        id: fakeClient
        property int streamType: 2
        function getStreamType() { return streamType }
        function sendTouchEvent(a, x, y, w, h) { root.sent.push("touch " + [a, x, y, w, h].join(" ")) }
        function sendSwipe(a, x, y, w, h, s) { root.sent.push("swipe " + [x, y, w, h, s].join(" ")) }
        function sendKeyCode(a, b) { root.sent.push(b === undefined ? "key " + a : "keycode " + a + " " + b) }
        function sendInputText(t) { root.sent.push("text " + t) }
    }

    PadInput {
        id: input
        client: fakeClient
        now: function () { return root.clock }
    }

    TestCase {
        name: "PadInput"
        when: windowShown

        function init() {
            root.sent = []
            root.clock = 1000
            fakeClient.streamType = 2
            input.client = fakeClient
            input.playing = false
            input.direction = 0
            input.remoteDirection = 0
        }

        function test_input_method_keys_data() {
            return [
                { tag: "backspace", key: Qt.Key_Backspace, sent: ["keycode 0 67", "keycode 1 67"] },
                { tag: "return", key: Qt.Key_Return, sent: ["keycode 0 66", "keycode 1 66"] },
                { tag: "arrow", key: Qt.Key_Left, sent: ["keycode 0 21", "keycode 1 21"] },
                { tag: "letter is text", key: Qt.Key_A, sent: [] },
                { tag: "space is text", key: Qt.Key_Space, sent: [] },
                { tag: "no android code", key: Qt.Key_F5, sent: [] },
            ]
        }

        function test_input_method_keys(data) {
            const handled = input.imeKey(data.key, true)
            input.imeKey(data.key, false)
            compare(handled, data.sent.length > 0)
            compare(root.sent, data.sent)
        }

        function test_typed_text_goes_through_during_playback() {
            input.playing = true
            input.sendText("héllo")
            input.sendText("")
            compare(root.sent, ["text héllo"])
            input.client = null
            input.sendText("x")
            compare(root.sent, ["text héllo"])
        }

        function test_moves_are_gated_by_10_ms_and_deduplicated() {
            input.press(10.4, 20.6, 100, 200)
            root.clock += 5
            input.move(12, 22)          // the first move after the press goes (last move time 0)
            root.clock += 5
            input.move(14, 24)          // 5 ms later: held back
            root.clock += 10
            input.move(14, 24)          // 10 ms later
            root.clock += 10
            input.move(14, 24)          // same point: nothing
            input.release(14, 24)       // only the up at the last point
            compare(root.sent, ["touch 0 10 21 100 200", "touch 2 12 22 100 200", "touch 2 14 24 100 200",
                                "touch 1 14 24 100 200"])
        }

        function test_no_client_no_touch() {
            input.client = null
            input.press(1, 1, 10, 10)
            input.client = fakeClient
            input.release(1, 1)
            compare(root.sent, [])
            input.press(1, 1, 10, 10)
            input.client = null
            input.release(1, 1)
            compare(root.sent, ["touch 0 1 1 10 10"])
        }

        function test_wheel_steps_data() {
            return [
                { tag: "peer-to-peer: one step per event", type: 2, deltas: [120, 50, -30], steps: 3 },
                { tag: "vorn: three notches are three steps", type: 4, deltas: [120, 120, 120], steps: 3 },
            ]
        }
        function test_wheel_steps(data) {
            fakeClient.streamType = data.type
            for (const d of data.deltas) input.wheel(d, 5, 5, 100, 200)
            compare(root.sent.length, data.steps)
        }

        function test_a_touchpad_burst_becomes_one_step_after_a_pause() {
            fakeClient.streamType = 4
            input.wheel(20, 5, 5, 100, 200)
            input.wheel(30, 5, 5, 100, 200)
            compare(root.sent.length, 0)
            tryCompare(root.sent, "length", 1)
            compare(root.sent[0], "swipe 5 5 100 200 1")
        }

        function test_scroll_is_turned_into_the_phones_orientation_data() {
            return [
                { tag: "same orientation", direction: 0, remote: 0, expected: "swipe 30 40 100 200 1" },
                { tag: "window landscape, phone portrait", direction: 1, remote: 0, expected: "swipe 160 30 200 100 1" },
                { tag: "window portrait, phone landscape", direction: 0, remote: 1, expected: "swipe 40 70 200 100 1" },
            ]
        }
        function test_scroll_is_turned_into_the_phones_orientation(data) {
            input.direction = data.direction
            input.remoteDirection = data.remote
            input.wheel(120, 30, 40, 100, 200)
            compare(root.sent, [data.expected])
        }

        function test_playback_blocks_touch_wheel_and_keys() {
            input.playing = true
            input.press(1, 1, 10, 10)
            input.wheel(120, 1, 1, 10, 10)
            input.sendNavigationKey(4)
            compare(root.sent, [])
            input.playing = false
            input.sendNavigationKey(187)
            compare(root.sent, ["key 187"])
        }

        function test_credential_reply_shapes() {
            compare(Rules.credentialReply("{oops").error, "")
            verify(Rules.credentialReply('{"code":200,"relayInProgress":true}').relay)
            compare(Rules.credentialReply('{"code":200,"data":{"token":"x"}}').token, "x")
            compare(Rules.credentialReply('{"code":500,"msg":"坏"}').error, "坏")
        }
    
        // remaining = width - 96 (- 26 with the show-tools button) before the optional parts.
        function test_title_bar_layout_data() {
            return [
                { tag: "narrow: name only", width: 200, o: {}, expect: { stayTop: false, levelSelector: false, nameWidth: 104 } },
                { tag: "stay-on-top from 146", width: 242, o: {}, expect: { stayTop: true, levelSelector: false, nameWidth: 120 } },
                { tag: "just below stay-on-top", width: 241, o: {}, expect: { stayTop: false, nameWidth: 145 } },
                { tag: "level selector after stay-on-top", width: 296, o: {},
                  expect: { stayTop: true, levelSelector: true, nameWidth: 120 } },
                { tag: "no selector during event sync", width: 296, o: { eventSync: true },
                  expect: { stayTop: true, levelSelector: false, nameWidth: 160 } },
                { tag: "small badge", width: 400, o: { hasModelName: true },
                  expect: { levelSelector: true, badge: true, badgeWidth: 72, badgeIcon: false, nameWidth: 146 } },
                { tag: "wide badge with icon", width: 480, o: { hasModelName: true },
                  expect: { badge: true, badgeWidth: 120, badgeIcon: true, nameWidth: 160 } },
                { tag: "show-tools button takes 26", width: 268, o: { showTools: true },
                  expect: { stayTop: true, nameWidth: 120 } },
                { tag: "group warning of 1000 missing", width: 300, o: { missingCount: 1000 },
                  expect: { warningWidth: 48, stayTop: true, nameWidth: 124 } },
                { tag: "sync label grows the status", width: 400, o: { syncStatusShown: true, eventSync: true },
                  expect: { stayTop: true, syncLabel: true, syncStatusWidth: 80, nameWidth: 160 } },
                { tag: "script busy and narrow: compact close", width: 280, o: { scriptBusy: true, recordingBarWidth: 60 },
                  expect: { compactClose: true, stayTop: false, nameWidth: 118, codeShown: true } },
                { tag: "no room at all", width: 40, o: {}, expect: { nameWidth: 0, nameShown: false } },
            ]
        }

        function test_title_bar_layout(data) {
            const layout = Rules.titleBarLayout(data.width, data.o)
            for (const key in data.expect) compare(layout[key], data.expect[key], key)
        }
}
}
