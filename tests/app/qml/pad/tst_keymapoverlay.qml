import QtQuick
import QtTest
import "../../../../app/qml"

// The key-mapping editor over the picture: items placed from the shared key
// map, and every edit written back to its row.
Item {
    id: root
    width: 400
    height: 600

    KeyMapOverlay {
        id: overlay
        width: 200
        height: 400
        model: keymapperModel
    }

    property var settingsStore: ({})
    QtObject {
        id: fakeSettings
        function get(key, fallback) { return root.settingsStore[key] !== undefined ? root.settingsStore[key] : fallback }
        function save(key, value) { root.settingsStore[key] = value }
    }
    Component {
        id: panelComponent
        KeyMapPanel { width: 220; settings: fakeSettings }
    }

    TestCase {
        name: "KeyMapPanel"
        when: windowShown

        function clearKeyMap() {
            while (keymapperModel.rowCount() > 0) keymapperModel.deleteItem(keymapperModel.get(0).key)
        }
        function init() {
            clearKeyMap()
            keymapperModel.saveConfig()
            root.settingsStore = {}
        }

        function test_buttons_add_a_key_and_the_joystick() {
            const panel = createTemporaryObject(panelComponent, root)
            mouseClick(findChild(panel, "keyMapAddJoystick"))
            mouseClick(findChild(panel, "keyMapAddButton"))
            compare(keymapperModel.rowCount(), 2)
            compare([keymapperModel.get(0).key, keymapperModel.get(0).type], ["J", 2])
            compare([keymapperModel.get(1).key, keymapperModel.get(1).type], ["W|S|A|D", 1])
        }

        function test_the_switch_stores_one_or_zero_data() {
            return [
                { tag: "off to on", stored: undefined, value: 1 },
                { tag: "on to off", stored: 1, value: 0 }
            ]
        }
        function test_the_switch_stores_one_or_zero(row) {
            if (row.stored !== undefined) root.settingsStore = { keymap: row.stored }
            const panel = createTemporaryObject(panelComponent, root)
            const toggle = findChild(panel, "keyMapSwitch")
            compare(toggle.checked, row.stored === 1)
            mouseClick(toggle)
            compare(root.settingsStore.keymap, row.value)
        }

        function test_restore_discards_and_save_keeps() {
            const panel = createTemporaryObject(panelComponent, root)
            let saved = 0
            panel.saved.connect(() => saved++)
            keymapperModel.addItem(2, "J")
            mouseClick(findChild(panel, "keyMapRestore"))
            compare(keymapperModel.rowCount(), 0)
            keymapperModel.addItem(2, "K")
            mouseClick(findChild(panel, "keyMapSave"))
            compare(saved, 1)
            keymapperModel.addItem(2, "L")
            keymapperModel.loadConfig()
            compare(keymapperModel.rowCount(), 1)
            compare(keymapperModel.get(0).key, "K")
        }
    }

    TestCase {
        name: "KeyMapOverlay"
        when: windowShown

        function clearKeyMap() {
            while (keymapperModel.rowCount() > 0) keymapperModel.deleteItem(keymapperModel.get(0).key)
        }
        function cell(row) {
            for (let i = 0; i < overlay.children.length; ++i)
                if (overlay.children[i].objectName === "keyMapCell_" + row) return overlay.children[i]
            return null
        }
        function editor(row) { const c = cell(row); return c ? c.editor : null }
        function centre(item) { return item.mapToItem(overlay, item.width / 2, item.height / 2) }

        function init() { clearKeyMap() }

        function test_additions_go_to_the_front() {
            keymapperModel.addItem(1, "W|S|A|D")
            compare(keymapperModel.get(0), { key: "W|S|A|D", px: 0.5, py: 0.5, cx: 100, cy: 100, left: 0, top: 0, type: 1 })
            keymapperModel.addItem(2, "J")
            compare(keymapperModel.get(0).cx, 30)
            compare(keymapperModel.get(1).type, 1)
            tryVerify(() => editor(0) && editor(1))
            compare(editor(0).itemType, 2)
            compare(editor(0).keyText, "J")
            compare(editor(1).itemType, 1)
            compare(editor(1).radius, 50)
            // Both centred at the middle of the overlay.
            compare(centre(editor(0)), Qt.point(100, 200))
            compare(centre(editor(1)), Qt.point(100, 200))
        }

        function rectOf(row) {
            const r = keymapperModel.get(row)
            return { x: r.px * overlay.width - r.cx / 2, y: r.py * overlay.height - r.cy / 2, w: r.cx, h: r.cy }
        }
        function overlaps(a, b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h }

        // "新增按键" puts the new key where it covers no key or joystick, and inside the picture.
        function test_a_new_key_covers_nothing_data() {
            return [
                { tag: "empty picture: the middle", joystick: false, keys: 0, middle: true },
                { tag: "joystick in the middle", joystick: true, keys: 0, middle: false },
                { tag: "joystick and keys around it", joystick: true, keys: 6, middle: false }
            ]
        }
        function test_a_new_key_covers_nothing(row) {
            const panel = createTemporaryObject(panelComponent, root, { overlay: overlay })
            if (row.joystick) keymapperModel.addItem(1, "W|S|A|D")
            for (let i = 0; i < row.keys + 1; ++i) mouseClick(findChild(panel, "keyMapAddButton"))
            compare(keymapperModel.rowCount(), (row.joystick ? 1 : 0) + row.keys + 1)
            for (let i = 0; i < keymapperModel.rowCount(); ++i) {
                const a = rectOf(i)
                verify(a.x >= 0 && a.y >= 0 && a.x + a.w <= overlay.width && a.y + a.h <= overlay.height,
                       "row " + i + " at " + JSON.stringify(a) + " is inside the 200 x 400 picture")
                for (let j = i + 1; j < keymapperModel.rowCount(); ++j)
                    verify(!overlaps(a, rectOf(j)), "row " + i + " at " + JSON.stringify(a) + " covers row " + j
                           + " at " + JSON.stringify(rectOf(j)))
            }
            if (row.middle) compare(Qt.point(keymapperModel.get(0).px, keymapperModel.get(0).py), Qt.point(0.5, 0.5))
        }

        // A left click on the picture adds a key there (kept whole inside), waiting for its key.
        function test_a_click_on_the_picture_adds_a_key_data() {
            return [
                { tag: "left click", button: Qt.LeftButton, x: 50, y: 300, added: true, centre: Qt.point(50, 300) },
                { tag: "at the edge", button: Qt.LeftButton, x: 198, y: 2, added: true, centre: Qt.point(185, 15) },
                { tag: "right click", button: Qt.RightButton, x: 50, y: 300, added: false }
            ]
        }
        function test_a_click_on_the_picture_adds_a_key(row) {
            mouseClick(overlay, row.x, row.y, row.button)
            compare(keymapperModel.rowCount(), row.added ? 1 : 0, "a click with button " + row.button + " adds "
                    + keymapperModel.rowCount() + " keys")
            if (!row.added) return
            tryVerify(() => editor(0))
            compare(centre(editor(0)), row.centre)
            verify(editor(0).inEditMode, "the added key waits for its key")
            keyClick(Qt.Key_K)
            compare(keymapperModel.get(0).key, "K")
        }

        function test_joystick_keys_show_on_its_sub_buttons_data() {
            return [
                { tag: "four keys", key: "I|K|J|L", shown: ["I", "K", "J", "L"] },
                { tag: "not four parts: the defaults", key: "I|K", shown: ["W", "S", "A", "D"] }
            ]
        }
        function test_joystick_keys_show_on_its_sub_buttons(row) {
            keymapperModel.addItem(1, row.key)
            tryVerify(() => editor(0))
            const j = editor(0)
            compare([j.keyW.keyText, j.keyS.keyText, j.keyA.keyText, j.keyD.keyText], row.shown)
            compare(keymapperModel.get(0).key, row.key)
            // Sub-buttons sit 30 px from the centre whatever the radius.
            compare(centre(j.keyW), Qt.point(100, 170))
            compare(centre(j.keyD), Qt.point(130, 200))
        }

        function test_a_clicked_button_takes_the_next_key() {
            keymapperModel.addItem(2, "J")
            tryVerify(() => editor(0))
            const button = editor(0)
            mouseClick(button)
            verify(button.inEditMode)
            keyClick(Qt.Key_K)
            verify(!button.inEditMode)
            compare(button.keyText, "K")
            compare(keymapperModel.get(0).key, "K")
        }

        function test_a_joystick_sub_button_rewrites_the_row() {
            keymapperModel.addItem(1, "W|S|A|D")
            tryVerify(() => editor(0))
            mouseClick(editor(0).keyA)
            keyClick(Qt.Key_Q)
            compare(keymapperModel.get(0).key, "W|S|Q|D")
        }

        function test_the_wheel_resizes_the_joystick_about_its_centre_data() {
            return [
                { tag: "up: larger", steps: 1, delta: 120, cx: 110 },
                { tag: "at most 80", steps: 8, delta: 120, cx: 160 },
                { tag: "not below 50", steps: 2, delta: -120, cx: 100 }
            ]
        }
        function test_the_wheel_resizes_the_joystick_about_its_centre(row) {
            keymapperModel.addItem(1, "W|S|A|D")
            tryVerify(() => editor(0))
            const j = editor(0)
            for (let i = 0; i < row.steps; ++i) mouseWheel(j, j.width / 2, j.height / 2, 0, row.delta)
            compare(keymapperModel.get(0).cx, row.cx)
            compare(keymapperModel.get(0).cy, row.cx)
            compare(j.width, row.cx)
            compare(centre(j), Qt.point(100, 200))
        }

        function test_dragging_stores_the_centre_as_fractions() {
            keymapperModel.addItem(2, "J")
            tryVerify(() => editor(0))
            const button = editor(0)
            // Points of the overlay: the button moves under the pointer (the first step starts the drag).
            mousePress(overlay, 100, 200)
            mouseMove(overlay, 120, 200)
            mouseMove(overlay, 140, 280)
            mouseRelease(overlay, 140, 280)
            tryVerify(() => keymapperModel.get(0).py > 0.6)
            const row = keymapperModel.get(0)
            verify(row.px > 0.5, row.px)
            const c = centre(button)
            fuzzyCompare(row.px * 200, c.x, 0.5)
            fuzzyCompare(row.py * 400, c.y, 0.5)
            // The button keeps following its row.
            keymapperModel.setData(keymapperModel.index(0, 0), 0.25, 258)
            compare(centre(button).x, 50)
        }

        function test_a_drag_stays_inside_the_overlay() {
            keymapperModel.addItem(2, "J")
            tryVerify(() => editor(0))
            const button = editor(0)
            mousePress(overlay, 100, 200)
            mouseMove(overlay, 115, 200)
            mouseMove(overlay, 390, 590)
            mouseRelease(overlay, 390, 590)
            tryVerify(() => keymapperModel.get(0).px > 0.9)
            compare(keymapperModel.get(0).px, (200 - 15) / 200)
            compare(keymapperModel.get(0).py, (400 - 15) / 400)
        }

        function test_the_delete_mark_removes_the_first_row_with_the_key() {
            keymapperModel.addItem(2, "J")
            keymapperModel.addItem(2, "K")
            keymapperModel.addItem(2, "J")
            tryVerify(() => editor(2))
            const button = editor(2)
            mouseMove(button, 15, 15)
            const mark = findChild(button, "keyDeleteMark")
            tryVerify(() => mark.visible)
            mouseClick(mark)
            compare(keymapperModel.rowCount(), 2)
            compare([keymapperModel.get(0).key, keymapperModel.get(1).key], ["K", "J"])
        }

        function test_the_layer_takes_the_mouse() {
            const under = createTemporaryQmlObject("import QtQuick; MouseArea { width: 200; height: 400; property int hits: 0; onPressed: hits++ }", root)
            overlay.z = 1
            mouseClick(overlay, 20, 20)
            compare(under.hits, 0)
            overlay.z = 0
        }
    }
}
