import QtQuick
import "."

// The phone window's keyboard: Android key codes through KeyMapper, or with
// key mapping on, mapped keys as touches: buttons hold a finger at their spot,
// the joystick's four keys drag one finger ("AWSD") around its centre.
QtObject {
    id: mapping

    property var client: null
    property var model: typeof keymapperModel !== "undefined" ? keymapperModel : null
    property var settings: typeof SettingsHelper !== "undefined" ? SettingsHelper : null
    // The frame touches are taken in (the window's size) and the overlay the fractions refer to.
    property real frameWidth: 1
    property real frameHeight: 1
    property real overlayWidth: 1
    property real overlayHeight: 1

    property var joystickState: ({ active: false, keys: [], lastSentX: 0, lastSentY: 0 })

    readonly property string joystickPointer: "AWSD"

    function log() { if (typeof Logger !== "undefined") Logger.log.apply(Logger, arguments) }

    function mappingOn() { return !!settings && Number(settings.get("keymap", 0)) === 1 }

    // One key event of the window's key handler; true when it is taken (always, but for auto-repeats).
    function keyEvent(event, pressed) {
        if (event.isAutoRepeat) return false
        if (mappingOn()) {
            handleKeyPress(String(event.text || "").toUpperCase(), pressed)
        } else {
            const code = KeyMapper.getAndroidKeyCode(event.key)
            if (code !== -1 && client) client.sendKeyCode(pressed ? 0 : 1, code)
        }
        return true
    }

    function findJoystickModel() {
        if (!model) return null
        for (let i = 0; i < model.rowCount(); ++i) {
            const row = model.get(i)
            if (Number(row.type) === 1) return { row: row, index: i }
        }
        return null
    }

    function findButton(key) {
        for (let i = 0; i < model.rowCount(); ++i) {
            const row = model.get(i)
            if (Number(row.type) === 2 && String(row.key) === key) return row
        }
        return null
    }

    function calculateJoystickPosition(joystick) {
        const keys = String(joystick.key).split("|")
        const held = joystickState.keys.slice(0, 2)
        let dx = 0
        let dy = 0
        if (held.indexOf(keys[0]) >= 0) dy -= 1
        if (held.indexOf(keys[1]) >= 0) dy += 1
        if (held.indexOf(keys[2]) >= 0) dx -= 1
        if (held.indexOf(keys[3]) >= 0) dx += 1
        const length = Math.sqrt(dx * dx + dy * dy)
        if (length > 0) {
            dx /= length
            dy /= length
        }
        const rx = (Number(joystick.cx) / 2) / overlayWidth
        const ry = (Number(joystick.cy) / 2) / overlayHeight
        return Qt.point(Number(joystick.px) + dx * rx, Number(joystick.py) + dy * ry)
    }

    function sendJoystick(label, action, x, y) {
        const px = Math.round(x * frameWidth)
        const py = Math.round(y * frameHeight)
        log(label)  // the position would tell which keys are held: typed text stays out of the log
        client.sendMultiEvent(joystickPointer, action, px, py, Math.round(frameWidth), Math.round(frameHeight))
    }

    function updateJoystickState(joystick) {
        if (!client) return
        const state = joystickState
        if (state.keys.length > 0 && !state.active) {
            state.active = true
            sendJoystick("joystick down", 0, Number(joystick.px), Number(joystick.py))
            const target = calculateJoystickPosition(joystick)
            state.lastSentX = target.x
            state.lastSentY = target.y
            Qt.callLater(() => { if (client) sendJoystick("joystick move 1", 2, target.x, target.y) })
        } else if (state.keys.length > 0) {
            const target = calculateJoystickPosition(joystick)
            if (target.x === state.lastSentX && target.y === state.lastSentY) return
            state.lastSentX = target.x
            state.lastSentY = target.y
            sendJoystick("joystick move 2", 2, target.x, target.y)
        } else if (state.active) {
            state.active = false
            sendJoystick("joystick up", 1, state.lastSentX, state.lastSentY)
        }
    }

    function handleKeyPress(key, isPressed) {
        if (!client || !model) return
        const joystick = findJoystickModel()
        if (joystick && String(joystick.row.key).split("|").indexOf(key) >= 0) {
            const keys = joystickState.keys
            const at = keys.indexOf(key)
            if (isPressed && at < 0) keys.push(key)
            else if (!isPressed && at >= 0) keys.splice(at, 1)
            updateJoystickState(joystick.row)
            return
        }
        const button = findButton(key)
        if (!button) return
        client.sendMultiEvent(key, isPressed ? 0 : 1, Math.round(Number(button.px) * frameWidth),
                              Math.round(Number(button.py) * frameHeight), Math.round(frameWidth), Math.round(frameHeight))
    }
}
