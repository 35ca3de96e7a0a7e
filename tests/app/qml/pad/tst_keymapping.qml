import QtQuick
import QtTest
import "../../../../app/qml"

// The phone window's keyboard: key codes with mapping off, buttons and the
// joystick with mapping on, against the shared key map and a recording client.
Item {
    id: root
    property var sent: []

    QtObject {
        id: fakeClient
        function sendKeyCode(action, code) { root.sent.push("key " + action + " " + code) }
        function sendMultiEvent(key, action, x, y, w, h) { root.sent.push([key, action, x, y, w, h].join(" ")) }
    }

    property var settingsStore: ({})
    QtObject {
        id: fakeSettings
        function get(key, fallback) { return root.settingsStore[key] !== undefined ? root.settingsStore[key] : fallback }
        function save(key, value) { root.settingsStore[key] = value }
    }

    PadKeyMapping {
        id: mapping
        client: fakeClient
        settings: fakeSettings
        frameWidth: 400
        frameHeight: 800
        overlayWidth: 200
        overlayHeight: 400
    }

    TestCase {
        name: "PadKeyMapping"
        when: windowShown

        function clearKeyMap() {
            while (keymapperModel.rowCount() > 0) keymapperModel.deleteItem(keymapperModel.get(0).key)
        }
        // Rows given front first, as the model holds them.
        function setRows(rows) {
            clearKeyMap()
            for (let i = rows.length - 1; i >= 0; --i) {
                const r = rows[i]
                keymapperModel.addItem(r.type, r.key)
                const at = keymapperModel.index(0, 0)
                if (r.px !== undefined) keymapperModel.setData(at, r.px, 258)
                if (r.py !== undefined) keymapperModel.setData(at, r.py, 259)
            }
        }
        function event(key, text, repeat) { return { key: key, text: text, isAutoRepeat: !!repeat } }

        function init() {
            root.sent = []
            root.settingsStore = {}
            mapping.client = fakeClient
            mapping.joystickState = { active: false, keys: [], lastSentX: 0, lastSentY: 0 }
            clearKeyMap()
        }

        function test_mapping_off_sends_android_key_codes_data() {
            return [
                { tag: "A", key: Qt.Key_A, text: "a", sent: ["key 0 29", "key 1 29"] },
                { tag: "Z", key: Qt.Key_Z, text: "z", sent: ["key 0 54", "key 1 54"] },
                { tag: "digit 5", key: Qt.Key_5, text: "5", sent: ["key 0 12", "key 1 12"] },
                { tag: "Backspace", key: Qt.Key_Backspace, text: "", sent: ["key 0 67", "key 1 67"] },
                { tag: "F1 is not mapped", key: Qt.Key_F1, text: "", sent: [] },
                { tag: "auto-repeat ignored", key: Qt.Key_A, text: "a", repeat: true, sent: [] }
            ]
        }
        function test_mapping_off_sends_android_key_codes(row) {
            const taken = mapping.keyEvent(event(row.key, row.text, row.repeat), true)
            mapping.keyEvent(event(row.key, row.text, row.repeat), false)
            compare(taken, !row.repeat)
            compare(root.sent, row.sent)
        }

        function test_mapping_on_buttons_data() {
            return [
                { tag: "a button holds a finger at its spot", rows: [{ type: 2, key: "J", px: 0.25, py: 0.75 }],
                  key: Qt.Key_J, text: "j", sent: ["J 0 100 600 400 800", "J 1 100 600 400 800"] },
                { tag: "the first of two buttons with one key", rows: [{ type: 2, key: "J", px: 0.1, py: 0.1 },
                                                                       { type: 2, key: "J", px: 0.9, py: 0.9 }],
                  key: Qt.Key_J, text: "j", sent: ["J 0 40 80 400 800", "J 1 40 80 400 800"] },
                { tag: "an unmapped letter sends nothing", rows: [{ type: 2, key: "J" }], key: Qt.Key_K, text: "k", sent: [] },
                { tag: "Backspace sends no key code", rows: [{ type: 2, key: "J" }], key: Qt.Key_Backspace, text: "\b", sent: [] },
                { tag: "Enter sends no key code", rows: [], key: Qt.Key_Return, text: "\r", sent: [] },
                { tag: "a row of another type never fires", rows: [{ type: 3, key: "J" }], key: Qt.Key_J, text: "j", sent: [] }
            ]
        }
        function test_mapping_on_buttons(row) {
            root.settingsStore = { keymap: 1 }
            setRows(row.rows)
            compare(mapping.keyEvent(event(row.key, row.text), true), true)
            mapping.keyEvent(event(row.key, row.text), false)
            compare(root.sent, row.sent)
        }

        // The joystick at the overlay's centre, 100 px across on a 200 × 400 overlay:
        // radius 0.25 of the width and 0.125 of the height; frame 400 × 800.
        function test_joystick_data() {
            return [
                { tag: "W goes down at the centre, then up by the radius", keys: ["+W"],
                  sent: ["AWSD 0 200 400 400 800", "AWSD 2 200 300 400 800"] },
                { tag: "W then D: the up-right diagonal at 0.7071", keys: ["+W", "+D"],
                  sent: ["AWSD 0 200 400 400 800", "AWSD 2 200 300 400 800", "AWSD 2 271 329 400 800"] },
                { tag: "a third key changes nothing", keys: ["+W", "+D", "+S"],
                  sent: ["AWSD 0 200 400 400 800", "AWSD 2 200 300 400 800", "AWSD 2 271 329 400 800"] },
                { tag: "releasing W: D and S are the first two, down-right", keys: ["+W", "+D", "+S", "-W"],
                  sent: ["AWSD 0 200 400 400 800", "AWSD 2 200 300 400 800", "AWSD 2 271 329 400 800",
                         "AWSD 2 271 471 400 800"] },
                { tag: "W and S cancel: back at the centre", keys: ["+W", "+S"],
                  sent: ["AWSD 0 200 400 400 800", "AWSD 2 200 300 400 800", "AWSD 2 200 400 400 800"] },
                { tag: "the last key up lifts the finger where it was", keys: ["+A", "-A"],
                  sent: ["AWSD 0 200 400 400 800", "AWSD 2 100 400 400 800", "AWSD 1 100 400 400 800"] },
                { tag: "a key held twice counts once", keys: ["+W", "+W", "-W"],
                  sent: ["AWSD 0 200 400 400 800", "AWSD 2 200 300 400 800", "AWSD 1 200 300 400 800"] }
            ]
        }
        function test_joystick(row) {
            root.settingsStore = { keymap: 1 }
            setRows([{ type: 1, key: "W|S|A|D" }])
            for (const k of row.keys) {
                const text = k.slice(1)
                mapping.keyEvent(event(text.charCodeAt(0), text.toLowerCase()), k[0] === "+")
                wait(0) // the first move leaves on the next pass of the event loop
            }
            tryCompare(root, "sent", row.sent)
        }

        // A password typed into the phone would otherwise reach the log key by key,
        // or through the joystick's positions, which tell its keys apart.
        function test_mapped_typing_leaves_nothing_of_the_keys_in_the_log_data() {
            return [
                { tag: "a button key", key: Qt.Key_J, text: "j" },
                { tag: "a joystick key", key: Qt.Key_D, text: "d" },
                { tag: "an unmapped letter", key: Qt.Key_Q, text: "q" },
                { tag: "a digit", key: Qt.Key_7, text: "7" }
            ]
        }
        function test_mapped_typing_leaves_nothing_of_the_keys_in_the_log(row) {
            root.settingsStore = { keymap: 1 }
            setRows([{ type: 2, key: "J", px: 0.25, py: 0.75 }, { type: 1, key: "W|S|A|D" }])
            const before = Logger.lines.length
            mapping.keyEvent(event(row.key, row.text), true)
            wait(0) // the joystick's first move leaves on the next pass of the event loop
            mapping.keyEvent(event(row.key, row.text), false)
            const key = row.text.toUpperCase()
            const positions = []
            for (const sent of root.sent) positions.push(...sent.split(" ").slice(2, 4))
            for (const line of Logger.lines.slice(before)) {
                const words = String(line).toUpperCase().split(/[^A-Z0-9]+/)
                verify(words.indexOf(key) < 0, "the log line \"" + line + "\" names the typed key " + key)
                verify(!words.some(w => positions.indexOf(w) >= 0),
                       "the log line \"" + line + "\" holds a position sent for the typed key " + key + ": " + positions)
            }
        }

        function test_joystick_keys_follow_the_row() {
            root.settingsStore = { keymap: 1 }
            setRows([{ type: 1, key: "I|K|J|L" }])
            mapping.handleKeyPress("L", true)
            tryCompare(root, "sent", ["AWSD 0 200 400 400 800", "AWSD 2 300 400 400 800"])
            // W is no joystick key of this row, and no button carries it.
            mapping.handleKeyPress("W", true)
            compare(root.sent.length, 2)
        }

        function test_the_front_joystick_takes_the_keys() {
            setRows([{ type: 1, key: "W|S|A|D", px: 0.25, py: 0.25 }, { type: 1, key: "W|S|A|D", px: 0.75, py: 0.75 }])
            compare(mapping.findJoystickModel().index, 0)
            mapping.handleKeyPress("S", true)
            tryCompare(root, "sent", ["AWSD 0 100 200 400 800", "AWSD 2 100 300 400 800"])
        }

        function test_a_joystick_key_never_reaches_a_button() {
            setRows([{ type: 2, key: "W" }, { type: 1, key: "W|S|A|D" }])
            mapping.handleKeyPress("W", true)
            tryCompare(root, "sent", ["AWSD 0 200 400 400 800", "AWSD 2 200 300 400 800"])
        }

        function test_without_a_client_nothing_is_sent() {
            setRows([{ type: 2, key: "J" }, { type: 1, key: "W|S|A|D" }])
            mapping.client = null
            mapping.handleKeyPress("J", true)
            mapping.handleKeyPress("W", true)
            mapping.keyEvent(event(Qt.Key_A, "a"), true)
            wait(0)
            compare(root.sent, [])
        }

        function test_joystick_position_data() {
            return [
                { tag: "nothing held", keys: [], x: 0.5, y: 0.5 },
                { tag: "up", keys: ["W"], x: 0.5, y: 0.375 },
                { tag: "left and down", keys: ["A", "S"], x: 0.5 - 0.25 * Math.SQRT1_2, y: 0.5 + 0.125 * Math.SQRT1_2 },
                { tag: "only the first two count", keys: ["D", "A", "W"], x: 0.5, y: 0.5 }
            ]
        }
        function test_joystick_position(row) {
            mapping.joystickState = { active: false, keys: row.keys, lastSentX: 0, lastSentY: 0 }
            const p = mapping.calculateJoystickPosition({ key: "W|S|A|D", px: 0.5, py: 0.5, cx: 100, cy: 100 })
            fuzzyCompare(p.x, row.x, 1e-9)
            fuzzyCompare(p.y, row.y, 1e-9)
        }
    }
}
